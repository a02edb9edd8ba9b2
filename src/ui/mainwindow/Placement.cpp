// The main window's size, position and splitter positions between runs.
#include <QGuiApplication>
#include <QScreen>
#include <QSplitter>

#include "Main.h"

namespace sw {

namespace {

// Size asked for when no stored placement fits the present screens.
constexpr int kDesignWidth = 545;
constexpr int kDesignHeight = 544;

// Carries width and height, not QRect's right(), which is x + width - 1.
TScreenRect RectOf(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }

QRect QRectOf(const TScreenRect& r) { return QRect(r.Left, r.Top, r.Width, r.Height); }

}  // namespace

void TMainForm::RestorePlacement(const TSettingsStore& store) {
    fPlacementStore = store;
    std::vector<TScreenRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) screens.push_back(RectOf(screen->availableGeometry()));
    if (const std::optional<TWindowPlacement> kept = FittingPlacement(ReadWindowPlacement(store), screens)) {
        // Set before maximizing, so that leaving the maximized state returns to this rectangle.
        setGeometry(QRectOf(kept->Normal));
        // A pane stored with size 0, as QSplitter reports a collapsed one, leaves the splitter as
        // it is.
        if (kept->SplitterTop > 0 && kept->SplitterBottom > 0)
            Splitter2->setSizes({kept->SplitterTop, kept->SplitterBottom});
        if (kept->Maximized) setWindowState(windowState() | Qt::WindowMaximized);
        return;
    }
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(QRectOf(FirstStartArea(RectOf(screen->availableGeometry()), kDesignWidth, kDesignHeight)));
}

TWindowPlacement TMainForm::Placement() const {
    TWindowPlacement placement;
    placement.Maximized = isMaximized();
    // While maximized, geometry() is the enlarged area; normalGeometry() is the one to return to.
    placement.Normal = RectOf(placement.Maximized ? normalGeometry() : geometry());
    const QList<int> sizes = Splitter2->sizes();
    if (sizes.size() == 2) {
        placement.SplitterTop = sizes[0];
        placement.SplitterBottom = sizes[1];
    }
    return placement;
}

// A settings file that cannot be written costs only the placement.
void TMainForm::KeepPlacement() {
    // Empty until RestorePlacement has run, so a window that never restored a placement writes
    // none.
    if (!fPlacementStore) return;
    try {
        WriteWindowPlacement(*fPlacementStore, Placement());
    } catch (const std::exception&) {
    }
}

}  // namespace sw
