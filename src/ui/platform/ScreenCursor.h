#pragma once
// The application's override cursor (the hourglass of a long job on the window thread), set
// for the life of the object.
#include <QApplication>

namespace sw {

class TScreenCursor {
public:
    explicit TScreenCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~TScreenCursor() { QApplication::restoreOverrideCursor(); }
    TScreenCursor(const TScreenCursor&) = delete;
    TScreenCursor& operator=(const TScreenCursor&) = delete;
};

}  // namespace sw
