/*
 * Builds the login window and drives it: ID and password boxes, four buttons, a hint label, the
 * connection label and a hidden frame of start-up choices. Pressing OK hands the typed text and
 * the chosen option to LoginService::login, then turns its LoginOutcome into a notice, a focus and
 * an accept, a reject or a maintenance hook call. The initial-password hint is computed in two
 * steps: the database read runs here, and the comparison runs either here or on a QThread.
 * showHint keeps the last input so the same input is not checked twice. done marks the desk as
 * closing whenever the window ends without a login.
 */
#include "lending/shell/logindialog.h"

#include "lending/shell/cmsg.h"
#include "lending/shell/desk.h"
#include "lending/shell/menutable.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lendora::shell {

// The hooks are moved in and kept for the window's whole life; the desk and the messages are only
// referenced and must outlive the dialog.
LoginDialog::LoginDialog(Desk& desk, cMsg& messages, LoginHooks hooks, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
    , m_desk(desk)
    , m_messages(messages)
    , m_hooks(std::move(hooks)) {
    setObjectName(u"frmLogin"_s);

    auto* layout = new QVBoxLayout(this);
    // With SetFixedSize the dialog follows its content, so showing or hiding the hint or the
    // choice frame resizes the window instead of leaving a gap.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    TxtGH = new QLineEdit;
    TxtGH->setObjectName(u"TxtGH"_s);
    TxtGH->setToolTip(u"请输入您的工作号码"_s);
    TxtGH->setMinimumWidth(200);
    TxtID = new QLineEdit;
    TxtID->setObjectName(u"TxtID"_s);
    TxtID->setToolTip(u"请输入您的密码"_s);
    TxtID->setEchoMode(QLineEdit::Password);
    auto* lblGH = new QLabel(u"工  号:"_s);
    lblGH->setBuddy(TxtGH);
    auto* lblID = new QLabel(u"密  码:"_s);
    lblID->setBuddy(TxtID);
    grid->addWidget(lblGH, 0, 0);
    grid->addWidget(TxtGH, 0, 1);
    grid->addWidget(lblID, 1, 0);
    grid->addWidget(TxtID, 1, 1);

    auto* cmdOK = new QPushButton(u"确定 &O"_s);
    cmdOK->setObjectName(u"cmdOK"_s);
    // Enter in either text box presses OK; the other buttons give up auto-default so focusing them
    // does not take Enter away from OK.
    cmdOK->setDefault(true);
    auto* cmdCancel = new QPushButton(u"取消 &C"_s);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    cmdWH = new QPushButton(u"维护 &V"_s);
    cmdWH->setObjectName(u"cmdWH"_s);
    cmdWH->setAutoDefault(false);
    auto* cmdSet = new QPushButton(u"数据设置"_s);
    cmdSet->setObjectName(u"cmdSet"_s);
    cmdSet->setAutoDefault(false);
    grid->addWidget(cmdOK, 0, 2);
    grid->addWidget(cmdCancel, 1, 2);
    grid->addWidget(cmdWH, 2, 2);
    grid->addWidget(cmdSet, 2, 1, Qt::AlignLeft);
    layout->addLayout(grid);

    // The hint inside the window as well: a title bar cuts off what does not fit.
    lblHint = new QLabel;
    lblHint->setObjectName(u"lblHint"_s);
    lblHint->setStyleSheet(u"color: #b03a2e;"_s);
    layout->addWidget(lblHint);

    lblLink = new QLabel(u"连接方式："_s);
    lblLink->setObjectName(u"lblLink"_s);
    lblLink->setWordWrap(true);
    lblLink->setMaximumWidth(420);
    lblLink->setStyleSheet(u"color: #1f4e8c;"_s);
    layout->addWidget(lblLink);

    fraChoice = new QGroupBox(u"选择操作"_s);
    fraChoice->setObjectName(u"fraChoice"_s);
    auto* choices = new QVBoxLayout(fraChoice);
    optWork = new QRadioButton(u"进入系统工作；"_s);
    optWork->setObjectName(u"optWork"_s);
    optWork->setChecked(true);
    optRestore = new QRadioButton(u"从备份数据中恢复数据；"_s);
    optRestore->setObjectName(u"optRestore"_s);
    optRepair = new QRadioButton(u"修复影射系统数据；"_s);
    optRepair->setObjectName(u"optRepair"_s);
    optRepair->hide();
    optCompact = new QRadioButton(u"压缩修复数据。"_s);
    optCompact->setObjectName(u"optCompact"_s);
    optCompact->hide();
    for (QRadioButton* option : {optWork, optRestore, optRepair, optCompact}) {
        choices->addWidget(option);
    }
    // The frame starts hidden; cmdWH shows and hides it through toggleTall.
    fraChoice->hide();
    layout->addWidget(fraChoice);

    connect(cmdOK, &QPushButton::clicked, this, &LoginDialog::ok);
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdWH, &QPushButton::clicked, this, &LoginDialog::toggleTall);
    // The connection window may leave the desk closing, and the login window then rejects at once.
    connect(cmdSet, &QPushButton::clicked, this, [this] {
        if (m_hooks.openConnectionWindow) {
            m_hooks.openConnectionWindow();
        }
        if (m_desk.isClosing()) {
            reject();
        }
    });
    // Runs only after lblHint exists, because applyHint writes to it.
    showHint();
    TxtGH->setFocus();
}

void LoginDialog::setConnectionLabel(const QString& text) {
    lblLink->setText(text);
    showHint();
}

// Waits for the last background check so its QThread is never deleted with m_hintCheck while it
// still runs.
LoginDialog::~LoginDialog() {
    if (m_hintCheck) {
        m_hintCheck->wait();
    }
}

void LoginDialog::showHint() {
    // The database read always happens here on the GUI thread; only the password comparison may
    // move to another thread.
    const LoginService::HintInput input = LoginService::initialPasswordHintInput(m_desk.database(), m_desk.settings());
    // Example: two setConnectionLabel calls for the same database and settings give equal inputs,
    // so the second one only reapplies the known hint, or does nothing while the first check still
    // runs.
    if (m_hintSeen && input == m_hintInput) {
        // Checked already, or being checked: the result shows when it is there.
        if (m_hintKnown) {
            applyHint(m_hint);
        }
        return;
    }
    // reset deletes the previous QThread, so that thread must have finished before it is replaced.
    if (m_hintCheck) {
        m_hintCheck->wait();
        m_hintCheck.reset();
    }
    m_hintInput = input;
    m_hintSeen = true;
    m_hintKnown = false;
    if (!m_hooks.hintInBackground) {
        m_hint = LoginService::initialPasswordHint(input);
        m_hintKnown = true;
        applyHint(m_hint);
        return;
    }
    // Clears the title and label while the check runs, so the hint of a previous database does not
    // stay on screen.
    applyHint({});
    // The worker and the finished handler share one result string through the shared_ptr,
    // whichever of them is destroyed last.
    auto result = std::make_shared<QString>();
    m_hintCheck.reset(QThread::create([input, result] { *result = LoginService::initialPasswordHint(input); }));
    // With this as the context, the handler runs on the dialog's thread, so the label is only
    // touched there; a result whose input is no longer m_hintInput is dropped.
    connect(m_hintCheck.get(), &QThread::finished, this, [this, input, result] {
        if (input == m_hintInput) {
            m_hint = *result;
            m_hintKnown = true;
            applyHint(m_hint);
        }
    });
    m_hintCheck->start();
}

void LoginDialog::applyHint(const QString& hint) {
    const QString caption = LoginService::caption(hint);
    setWindowTitle(caption);
    lblHint->setText(hint);
    lblHint->setVisible(!hint.isEmpty());
    // Wide enough for the whole caption beside the title bar's icon and buttons.
    lblHint->setMinimumWidth(hint.isEmpty() ? 0 : fontMetrics().horizontalAdvance(caption) + 96);
}

bool LoginDialog::isTall() const {
    // isVisible also needs the dialog itself shown, so this is false before the window appears
    // even if the frame was toggled on.
    return fraChoice->isVisible();
}

LoginChoice LoginDialog::choice() const {
    if (optRestore->isChecked()) {
        return LoginChoice::Restore;
    }
    if (optRepair->isChecked()) {
        return LoginChoice::Repair;
    }
    if (optCompact->isChecked()) {
        return LoginChoice::Compact;
    }
    // Work is the fallback when none of the other three is checked; optWork starts checked.
    return LoginChoice::Work;
}

void LoginDialog::toggleTall() {
    const bool tall = !fraChoice->isVisible();
    fraChoice->setVisible(tall);
    // The first toggle replaces the "维护 &V" caption for good; from then on ∧ means the frame is
    // open and ∨ means it is closed.
    cmdWH->setText(tall ? u"∧"_s : u"∨"_s);
    // Activating now makes the fixed-size constraint resize the window at once.
    layout()->activate();
}

void LoginDialog::ok() {
    using Result = LoginOutcome::Result;
    // A new LoginService for each press; everything it changes lives in the desk.
    const LoginOutcome outcome = LoginService(m_desk).login(TxtGH->text(), TxtID->text(), choice());
    if (!outcome.notice.isEmpty()) {
        m_messages.DisplayAlert(this, outcome.notice);
    }
    // Focus::Id maps to TxtGH and Focus::Password to TxtID; with the text selected, the operator
    // can overwrite a wrong entry just by typing.
    QLineEdit* focus = outcome.focus == LoginOutcome::Focus::Id         ? TxtGH
                       : outcome.focus == LoginOutcome::Focus::Password ? TxtID
                                                                        : nullptr;
    if (focus != nullptr) {
        focus->setFocus();
        if (outcome.selectText) {
            focus->selectAll();
        }
    }
    switch (outcome.result) {
    case Result::Maintenance:
        // A missing hook, or one that returns false, gives the "later version" notice. In either
        // case, if the tool left the desk closing, the window rejects.
        if (!m_hooks.maintenance || !m_hooks.maintenance(choice())) {
            m_messages.DisplayAlert(this, laterVersionText(), 3000, Sound::Information);
        }
        if (m_desk.isClosing()) {
            reject();
        }
        break;
    case Result::EndProgram:
        if (m_hooks.showMessages) {
            // The upgrade's messages are shown before the reject; the service has already marked
            // the desk as closing.
            m_hooks.showMessages(outcome.messages);
        }
        reject();
        break;
    case Result::LoggedIn:
        accept();
        break;
    // EmptyId, UnknownId, EmptyPassword, WrongPassword and DatabaseError keep the window open,
    // with only the notice and focus set above.
    default:
        break;
    }
}

void LoginDialog::done(int result) {
    // Leaving the window in any way but a login ends the start-up, without the exit question.
    if (result != QDialog::Accepted && !m_desk.isLoggedIn()) {
        m_desk.setClosing(true);
    }
    QDialog::done(result);
}

void LoginDialog::mouseDoubleClickEvent(QMouseEvent* event) {
    // The base handler runs first; the relocate hook may leave the desk closing, and the window
    // then rejects.
    QDialog::mouseDoubleClickEvent(event);
    if (m_hooks.relocate) {
        m_hooks.relocate();
    }
    if (m_desk.isClosing()) {
        reject();
    }
}

} // namespace lendora::shell
