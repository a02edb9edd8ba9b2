#include "prefs/About.h"

#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

#include "platform/AppServices.h"
#include "platform/SystemQueries.h"

namespace sw {

namespace {

constexpr int kIconSize = 41;
constexpr int kMargin = 8;
constexpr int kBannerPixels = 64;

QLabel* MakeLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->adjustSize();
    return label;
}

}  // namespace

QPixmap TAboutBox::ProgramIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = size;

    // Black screen with a light rim, as the program's waveform views.
    p.setPen(QPen(QColor(160, 160, 160), std::max(1.0, s / 41)));
    p.setBrush(Qt::black);
    p.drawRoundedRect(QRectF(0.5, 0.5, s - 1, s - 1), s / 8, s / 8);

    // A waveform whose loudness swells and falls, so the cut lands in the quiet between two
    // tracks.
    QPainterPath wave;
    const double mid = s / 2;
    const int steps = size * 2;
    for (int i = 0; i <= steps; ++i) {
        const double x = 3 + (s - 6) * i / steps;
        const double t = double(i) / steps;
        const double envelope = std::abs(std::sin(t * 3.14159265 * 2.0)) * 0.85 + 0.05;
        const double y = mid - std::sin(t * 3.14159265 * 26.0) * envelope * (s / 2 - 5);
        if (i == 0)
            wave.moveTo(x, y);
        else
            wave.lineTo(x, y);
    }
    p.setPen(QPen(QColor(0, 255, 0), std::max(1.0, s / 30)));
    p.setBrush(Qt::NoBrush);
    p.drawPath(wave);

    // The cut: a yellow line with a marker triangle at the top.
    const double cutX = 3 + (s - 6) * 0.5;
    p.setPen(QPen(QColor(255, 255, 0), std::max(1.0, s / 25)));
    p.drawLine(QPointF(cutX, 4), QPointF(cutX, s - 4));
    QPainterPath marker;
    marker.moveTo(cutX - s / 9, 3);
    marker.lineTo(cutX + s / 9, 3);
    marker.lineTo(cutX, 3 + s / 7);
    marker.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 0));
    p.drawPath(marker);
    return pixmap;
}

TAboutBox::TAboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("AboutBox");
    setWindowTitle(QString("About ") + kProgramTitle);

    // Raised inner and lowered outer bevel: a sunken frame holding a raised one.
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    auto* inner = new QFrame(Panel1);
    inner->setObjectName("Panel1Inner");
    inner->setFrameStyle(QFrame::Panel | QFrame::Raised);
    inner->setLineWidth(1);

    // Made first, so it lies behind the items on the panel.
    Label1 = new QLabel("Splicewell", inner);
    Label1->setObjectName("Label1");
    QFont banner("Arial");
    banner.setStyleHint(QFont::SansSerif);
    banner.setPixelSize(kBannerPixels);
    Label1->setFont(banner);
    QPalette olive = Label1->palette();
    olive.setColor(QPalette::WindowText, QColor(128, 128, 0));
    Label1->setPalette(olive);
    Label1->adjustSize();

    ProgramIcon = new QLabel(inner);
    ProgramIcon->setObjectName("ProgramIcon");
    ProgramIcon->setScaledContents(true);
    ProgramIcon->setPixmap(ProgramIconPixmap(kIconSize));
    ProgramIcon->setGeometry(kMargin, kMargin, kIconSize, kIconSize);

    ProductName = MakeLabel("ProductName", "Splicewell Audio Editor", inner);
    QFont bold = ProductName->font();
    bold.setBold(true);
    ProductName->setFont(bold);
    ProductName->adjustSize();
    Version = MakeLabel("Version", "Version 1.5", inner);
    Label4 = MakeLabel("Label4", "Operating system:", inner);
    lPlatform = MakeLabel("lPlatform", QString(), inner);
    Label5 = MakeLabel("Label5", "Kernel release:", inner);
    lBuild = MakeLabel("lBuild", QString(), inner);

    OKButton = new QPushButton("OK", this);
    OKButton->setObjectName("OKButton");
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();

    // Positions on the inner panel: the icon at the top left with the name and version to its
    // right; the banner's letters start just below them, so its box lies behind them and both
    // stay legible; the system lines near the bottom.
    const int textLeft = kMargin + kIconSize + 16;
    ProductName->move(textLeft, kMargin);
    Version->move(textLeft, ProductName->geometry().bottom() + 4);
    const QFontMetrics bannerMetrics(banner);
    const int capTopInLabel = std::max(0, bannerMetrics.ascent() - bannerMetrics.capHeight());
    const int bannerTop =
        std::max(0, std::max(Version->geometry().bottom(), ProgramIcon->geometry().bottom()) + 4 -
                        capTopInLabel);
    const int bannerBottom = bannerTop + Label1->height();
    const int line = std::max(Label4->height(), lPlatform->height());
    const int valueLeft = kMargin + std::max(Label4->width(), Label5->width()) + 10;
    const int firstLine = bannerBottom + 6;
    Label4->move(kMargin, firstLine);
    lPlatform->move(valueLeft, firstLine);
    Label5->move(kMargin, firstLine + line + 4);
    lBuild->move(valueLeft, firstLine + line + 4);

    const int innerWidth =
        std::max({Label1->width() + 2 * kMargin, textLeft + ProductName->width() + kMargin,
                  textLeft + Version->width() + kMargin,
                  valueLeft + std::max(lPlatform->width(), lBuild->width()) + kMargin, 260});
    const int innerHeight = Label5->geometry().bottom() + kMargin + 4;
    Label1->move((innerWidth - Label1->width()) / 2, bannerTop);
    Label1->lower();
    inner->setGeometry(1, 1, innerWidth, innerHeight);
    Panel1->setGeometry(kMargin, kMargin, innerWidth + 2, innerHeight + 2);

    const QSize button = OKButton->sizeHint().expandedTo(QSize(75, 25));
    const int width = Panel1->width() + 2 * kMargin;
    OKButton->setGeometry((width - button.width()) / 2, Panel1->geometry().bottom() + 1 + kMargin,
                          button.width(), button.height());
    setFixedSize(width, OKButton->geometry().bottom() + 1 + kMargin);
    OKButton->setFocus();
}

void TAboutBox::FormCreate() {
    const TPlatform& platform = GetPlatform();
    lPlatform->setText(QString::fromUtf8(platform.SystemName.c_str()));
    lPlatform->adjustSize();
    lBuild->setText(QString::fromUtf8(platform.Release.c_str()));
    lBuild->adjustSize();
}

void TAboutBox::showEvent(QShowEvent* event) {
    // Centred on the screen, whatever the owner.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    OKButton->setFocus();
    QDialog::showEvent(event);
}

void TAboutBox::Execute(QWidget* owner) {
    // Owned by owner while it is up; the guard frees it on every way out, and the QPointer
    // keeps that from freeing it twice should the owner go first.
    struct TFreeBox {
        QPointer<TAboutBox> Box;
        ~TFreeBox() { delete Box.data(); }
    } guard{new TAboutBox(owner)};
    guard.Box->exec();
}

}  // namespace sw
