#pragma once
// What the three waveform views share: the (const) session and the view model they show, an
// opaque paint of their own, and the model's notices for as long as the view lives. Window
// thread only.
#include <QWidget>

#include "views/ViewModel.h"

namespace sw {

class TEditorSession;

class TViewWidget : public QWidget, protected TViewObserver {
public:
    TViewWidget(const TEditorSession& session, TViewModel& views, QWidget* parent);
    ~TViewWidget() override;

protected:
    const TEditorSession& fSession;
    TViewModel& fViews;
};

}  // namespace sw
