/*
 * Implements the pop-up notice: a frameless, top-most tool window whose gradient background,
 * wrapped text and close cross are child widgets, and whose mouse events it filters. Display asks
 * the shared NoticeBoard for a slot, lays out and places the window with the geometry helpers,
 * plays the sound and starts one animation timer. That timer grows the window upward tick by tick.
 * Once the window is full, a single-shot timer waits out the duration, and the same animation
 * timer then shrinks the window until end() releases the slot, hides the window and deletes it.
 * m_stage records this path, and each handler checks it so that a late tick or a second close does
 * nothing.
 */
#include "lending/shell/noticewindow.h"

#include "lending/shell/noticeboard.h"
#include "lending/shell/soundplayer.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTextLayout>
#include <QWindow>
#include <QtMath>

#include <functional>

namespace lendora::shell {

namespace {

// Chinese text needs a Simplified Chinese face: under a C locale the CJK fall-back is the Japanese
// one, which draws some characters with other shapes.
QFont noticeFont() {
    QFont font;
    // setFamilies tries the faces in order, so the first installed face on the list is used.
    font.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                      QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Microsoft YaHei"),
                      QStringLiteral("SimSun")});
    font.setPointSize(9);
    return font;
}

} // namespace

namespace poptip {

// The picture area behind everything, painted with the notice gradient.
class Background : public QWidget {
public:
    explicit Background(QWidget* parent)
        : QWidget(parent) {
        m_pop.setAngle(-100);
        m_pop.setColor1(QColor(61, 149, 255));
        m_pop.setColor2(Qt::white);
        // Mouse tracking makes MouseMove arrive without a button held, which the window's filter
        // needs for hover highlighting.
        setMouseTracking(true);
    }

    // NoticeWindow sets this to turn a drawing error into its failed signal. When it is set, an
    // error also skips the edge; without it, the edge is still drawn.
    std::function<void(const QString&)> onPaintError;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A non-empty return is treated as the description of a drawing error.
        const QString error = m_pop.Draw(painter, rect());
        if (!error.isEmpty() && onPaintError) {
            onPaintError(error);
            return;
        }
        // A hairline edge keeps the white end of the gradient apart from a light window behind it.
        painter.setPen(QColor(52, 120, 214));
        painter.setBrush(Qt::NoBrush);
        // Shrinking the rect by one pixel keeps the right and bottom lines of the one-pixel pen
        // inside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
    cPop m_pop;
};

// The word-wrapped text. It breaks lines between words and, where a word is too long for a line (a
// path, a number), inside the word, so that nothing is ever cut off at the right edge.
class Text : public QWidget {
public:
    explicit Text(QWidget* parent)
        : QWidget(parent) {
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
    }

    QString text() const { return m_text; }
    void setText(const QString& text) {
        // Database drivers' messages come with line breaks, which a text layout only knows as
        // line separators.
        m_text = text;
        // "\r\n" is replaced first, so a Windows line end becomes one separator and not two.
        m_text.replace(QLatin1String("\r\n"), QChar(QChar::LineSeparator));
        m_text.replace(QLatin1Char('\n'), QChar(QChar::LineSeparator));
        m_text.replace(QLatin1Char('\r'), QChar(QChar::LineSeparator));
        update();
    }

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) {
        if (m_highlighted != highlighted) {
            m_highlighted = highlighted;
            update();
        }
    }

    // Lays the text out exactly as paintEvent does, with the underlined font when highlighted, and
    // rounds the summed line heights up. layoutNotice calls this through its callback to size the
    // label.
    int heightFor(int width) const {
        QTextLayout layout(m_text, drawingFont());
        return qCeil(layOut(layout, width));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QTextLayout layout(m_text, drawingFont());
        layOut(layout, width());
        QPainter painter(this);
        painter.setPen(m_highlighted ? QColor(0, 0, 255) : QColor(0, 0, 0));
        layout.draw(&painter, QPointF(0, 0));
    }

private:
    QFont drawingFont() const {
        QFont f = font();
        f.setUnderline(m_highlighted);
        return f;
    }

    // Places each line at the running height and returns the total, which is the text's height at
    // `width`.
    static qreal layOut(QTextLayout& layout, int width) {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        qreal y = 0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return y;
    }

    QString m_text;
    bool m_highlighted = false;
};

// The small cross in the corner; red when the mouse is on it.
class ClosePicture : public QWidget {
public:
    explicit ClosePicture(QWidget* parent)
        : QWidget(parent) {
        setMouseTracking(true);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("关闭"));
    }

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool highlighted) {
        if (m_highlighted != highlighted) {
            m_highlighted = highlighted;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the antialiased one-pixel border on whole pixels instead of
        // spreading it across two.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (m_highlighted) {
            painter.setPen(QPen(QColor(176, 28, 28), 1));
            painter.setBrush(QColor(224, 60, 50));
            painter.drawRoundedRect(box, 3, 3);
        } else {
            painter.setPen(QPen(QColor(255, 255, 255, 150), 1));
            painter.setBrush(QColor(255, 255, 255, 60));
            painter.drawRoundedRect(box, 3, 3);
        }
        // The cross spans the middle 40 percent of the picture: a 14-pixel picture gets an inset
        // of 4.2 on each side.
        const qreal inset = width() * 0.3;
        const QRectF cross = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(
            QPen(m_highlighted ? QColor(255, 255, 255) : QColor(24, 52, 110), 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }

private:
    bool m_highlighted = false;
};

} // namespace poptip

NoticeWindow::NoticeWindow(NoticeBoard& board, SoundPlayer* player, QWidget* owner, NoticeTiming timing)
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::FramelessWindowHint)
    , m_board(&board)
    , m_player(player)
    , m_owner(owner)
    , m_timing(timing) {
    setObjectName(QStringLiteral("fPopTip"));
    // The operator keeps typing or scanning where he was while a notice comes up.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFont(noticeFont());

    m_picBack = new poptip::Background(this);
    m_picBack->setObjectName(QStringLiteral("picBack"));
    m_picBack->onPaintError = [this](const QString& error) {
        // Once per notice, and not from inside a paint event.
        if (!m_paintFailed) {
            m_paintFailed = true;
            QMetaObject::invokeMethod(
                this, [this, error] { Q_EMIT failed(error); }, Qt::QueuedConnection);
        }
    };
    m_lblText = new poptip::Text(m_picBack);
    m_lblText->setObjectName(QStringLiteral("lblText"));
    m_picClose = new poptip::ClosePicture(m_picBack);
    m_picClose->setObjectName(QStringLiteral("picClose"));
    m_cmdOk = new QPushButton(QStringLiteral("Ok"), m_picBack);
    m_cmdOk->setObjectName(QStringLiteral("cmdOk"));
    // Without focus the button cannot take keyboard input away, which fits a window shown without
    // activating.
    m_cmdOk->setFocusPolicy(Qt::NoFocus);
    m_cmdOk->hide();
    connect(m_cmdOk, &QPushButton::clicked, this, &NoticeWindow::closeByHand);

    // The filter watches the background, text and cross. The Ok button is left out and handles its
    // own click through the connection above.
    for (QWidget* part :
         {static_cast<QWidget*>(m_picBack), static_cast<QWidget*>(m_lblText), static_cast<QWidget*>(m_picClose)}) {
        part->installEventFilter(this);
    }

    // Asks for millisecond accuracy, since a tick lasts only 4 to 6 ms by default.
    m_animation.setTimerType(Qt::PreciseTimer);
    // One timer drives both growing and shrinking: the stage picks the step, and a tick in any
    // other stage does nothing.
    connect(&m_animation, &QTimer::timeout, this, [this] {
        if (m_stage == Stage::Growing) {
            growStep();
        } else if (m_stage == Stage::Shrinking) {
            shrinkStep();
        }
    });
    m_timeOut.setSingleShot(true);
    connect(&m_timeOut, &QTimer::timeout, this, &NoticeWindow::timeOut);
}

NoticeWindow::~NoticeWindow() = default;

QString NoticeWindow::Display(const QString& text, int durationMs, Sound sound) {
    // A window shows at most one notice. A repeated text returns before the stage changes, so such
    // a window stays in Created.
    if (m_stage != Stage::Created) {
        return QStringLiteral("提示窗口已经显示过。");
    }
    QScreen* screen = m_owner ? m_owner->screen() : nullptr;
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return QStringLiteral("没有可用的显示器，无法显示提示。");
    }

    // The screen checks come before place(), so a missing screen leaves the board's slot and last
    // text untouched.
    const std::optional<int> slot = m_board->place(text);
    if (!slot) {
        return {};
    }
    m_slot = *slot;
    m_shownText = noticeDisplayText(text);
    // A negative duration counts as 0, which means an Ok button and no time-out.
    m_durationMs = qMax(0, durationMs);
    const bool withOk = m_durationMs == 0;

    m_lblText->setText(m_shownText);
    // The label's text is set first because the height callback measures m_lblText's current text.
    m_layout = layoutNotice(m_shownText, withOk, [this](int width) { return m_lblText->heightFor(width); });
    m_picBack->setGeometry(QRect(QPoint(0, 0), m_layout.background));
    m_lblText->setGeometry(m_layout.label);
    m_picClose->setGeometry(m_layout.closePicture);
    m_cmdOk->setGeometry(m_layout.okButton);
    m_cmdOk->setVisible(withOk);

    // A borderless window has no frame to add.
    m_placement = placeNotice(screen->availableGeometry(), m_layout.background, m_slot);
    // The window starts as a 6-pixel strip at the bottom of its slot, at full width.
    setGeometry(m_placement.start);

    // While a modal window is open every other window of the desk ignores the mouse; a notice that
    // belongs to the modal window stays above it and can still be clicked away.
    QWidget* host = QApplication::activeModalWidget();
    if (host == nullptr && m_owner) {
        host = m_owner->window();
    }
    // create() makes the native window before show(), so windowHandle() exists for setting the
    // transient parent.
    create();
    if (host != nullptr && host != this && host->windowHandle() != nullptr && windowHandle() != nullptr) {
        windowHandle()->setTransientParent(host->windowHandle());
    }

    if (m_player != nullptr) {
        m_player->play(sound);
    }
    m_stage = Stage::Growing;
    show();
    if (!isVisible()) {
        // end() hands the slot back and clears the board's last text, so the same text can be
        // shown again later.
        end();
        return QStringLiteral("提示窗口无法显示。");
    }
    // Each tick, 4 ms apart by default, raises the top by one step.
    m_animation.start(m_timing.growTickMs);
    return {};
}

bool NoticeWindow::isTextHighlighted() const {
    return m_lblText->isHighlighted();
}

bool NoticeWindow::isCloseHighlighted() const {
    return m_picClose->isHighlighted();
}

void NoticeWindow::growStep() {
    // GrowStep is 10 twips, which rounds to 1 pixel. qMax keeps the step at least 1, so growth
    // always finishes.
    const int step = qMax(1, twipsToPixels(twips::GrowStep));
    const int fullHeight = m_placement.full.height();
    QRect g = geometry();
    // The last step is clamped to what is left, so the height lands exactly on the full height and
    // the check below becomes true.
    const int grownBy = qMin(step, fullHeight - g.height());
    g.setTop(g.top() - grownBy);
    setGeometry(g);
    if (g.height() >= fullHeight) {
        m_animation.stop();
        m_stage = Stage::Shown;
        // With duration 0 no timer starts, and the notice waits for the operator.
        startTimeOut();
        Q_EMIT grown();
    }
}

void NoticeWindow::startTimeOut() {
    if (m_durationMs > 0) {
        m_timeOut.start(m_durationMs);
    }
}

void NoticeWindow::timeOut() {
    m_timeOut.stop();
    // A notice that was hidden by hand has nothing to shrink and ends at once.
    if (!isVisible()) {
        end();
        return;
    }
    m_stage = Stage::Shrinking;
    m_animation.start(m_timing.shrinkTickMs);
}

void NoticeWindow::shrinkStep() {
    // ShrinkStep is 5 twips, which rounds to 0 pixels, so qMax makes the step 1 pixel per tick.
    const int step = qMax(1, twipsToPixels(twips::ShrinkStep));
    QRect g = geometry();
    g.setTop(g.top() + step);
    // The window ends when its height would fall to 8 pixels (120 twips) or less, instead of
    // shrinking to nothing.
    if (g.height() <= twipsToPixels(twips::ShrinkEndHeight)) {
        end();
        return;
    }
    setGeometry(g);
}

void NoticeWindow::closeByHand() {
    // Both a release and a double click can arrive for one gesture; the flag and the stage keep
    // the second one from doing anything.
    if (m_closedByHand || m_stage == Stage::Ended) {
        return;
    }
    m_closedByHand = true;
    hide();
    // The slot is free for the next notice at once, while this hidden notice still waits for its
    // time-out.
    m_board->closedByHand(m_slot);
    if (m_durationMs == 0) {
        // A notice without a time-out has nothing left to wait for. Ending it here also frees its text:
        // otherwise the same message could never be shown again until another one came in between.
        end();
        return;
    }
    // The growth that would have started the time-out has stopped. The notice therefore jumps to
    // full height and starts the timer itself, then ends through timeOut() while hidden.
    if (m_stage == Stage::Growing) {
        m_animation.stop();
        setGeometry(m_placement.full);
        m_stage = Stage::Shown;
        startTimeOut();
    }
}

void NoticeWindow::end() {
    if (m_stage == Stage::Ended) {
        return;
    }
    m_animation.stop();
    m_timeOut.stop();
    m_stage = Stage::Ended;
    // m_slot is 0 only for a notice that was never placed, and such a notice has nothing to hand
    // back to the board.
    if (m_slot > 0) {
        m_board->timedOut(m_slot);
    }
    hide();
    Q_EMIT ended();
    // deleteLater lets the timer or event handler that called end() return before the object is
    // destroyed.
    deleteLater();
}

// The filter ignores Leave events. When the pointer comes off the text or the cross, the
// background's Enter or move is what clears the highlights.
void NoticeWindow::hover(Part part) {
    switch (part) {
    case Part::Text:
        m_lblText->setHighlighted(true);
        break;
    case Part::Background:
        m_lblText->setHighlighted(false);
        m_picClose->setHighlighted(false);
        break;
    case Part::ClosePicture:
        m_picClose->setHighlighted(true);
        break;
    }
}

// The pointer can leave the window straight from the text or the cross, so both highlights are
// cleared here.
void NoticeWindow::leaveEvent(QEvent* event) {
    m_lblText->setHighlighted(false);
    m_picClose->setHighlighted(false);
    QWidget::leaveEvent(event);
}

bool NoticeWindow::eventFilter(QObject* watched, QEvent* event) {
    Part part = Part::Background;
    if (watched == m_lblText) {
        part = Part::Text;
    } else if (watched == m_picClose) {
        part = Part::ClosePicture;
    } else if (watched != m_picBack) {
        return QWidget::eventFilter(watched, event);
    }

    switch (event->type()) {
    case QEvent::Enter:
        hover(part);
        break;
    case QEvent::MouseMove:
        // Handled here: passed on, a move over the text would reach the background as well.
        hover(part);
        return true;
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto* widget = static_cast<QWidget*>(watched);
        // A release with the pointer dragged off the widget does not close; a left-button release
        // anywhere on the text, cross or background does.
        if (mouse->button() == Qt::LeftButton && widget->rect().contains(mouse->position().toPoint())) {
            closeByHand();
        }
        return true;
    }
    // Presses are swallowed so that the release alone closes the notice. A double click closes it
    // only on the text; elsewhere it is swallowed.
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (part == Part::Text && event->type() == QEvent::MouseButtonDblClick) {
            closeByHand();
        }
        return true;
    default:
        break;
    }
    // Enter, and every event the switch does not handle, goes on to the normal handling.
    return QWidget::eventFilter(watched, event);
}

} // namespace lendora::shell
