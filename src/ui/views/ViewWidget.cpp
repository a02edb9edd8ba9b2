/*
 * Ties each view to the view model's notices from its construction until its destruction, when it
 * removes itself.
 */
#include "views/ViewWidget.h"

namespace sw {

TViewWidget::TViewWidget(const TEditorSession& session, TViewModel& views, QWidget* parent)
    : QWidget(parent), fSession(session), fViews(views) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(1, 1);
    fViews.AddObserver(this);
}

TViewWidget::~TViewWidget() { fViews.RemoveObserver(this); }

}  // namespace sw
