/*
 * Builds the alert settings form and fills it from the mail settings of the site-list folder and
 * the site's web address. The desktop test runs at once, while the mail and web tests run through
 * FSender off the window's thread and report into FResult. Mail and WebAddress read the fields as
 * typed. accept checks the web address, stores both settings and closes only when storing
 * succeeded.
 */
#include "app/TAlertsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

#include "backup/alert/TAlertSettings.h"
#include "backup/alert/TMailAlert.h"
#include "backup/alert/TWebAlert.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"
#include "sites/TDesktopNotifier.h"

namespace {

namespace A = Texts::Alerts;

// Texts holds UTF-8 C strings; fromUtf8 keeps the accented Czech letters intact.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Upper end of the port spin box; its lower end is 1, so 0 cannot be entered.
constexpr int cHighestPort = 65535;

TAlert TestAlert() {
    return {A::TestTitle, A::TestBody, {}};
}

}  // namespace

// The field widgets are children of the dialog, which deletes them; FSender is a member whose
// destructor waits for tests still running.
TAlertsDialog::TAlertsDialog(QWidget* parent, std::string rootConfigDir, TSite site)
    : QDialog(parent),
      FRootConfigDir(std::move(rootConfigDir)),
      FSite(std::move(site)),
      FSender(this),
      FServer(new QLineEdit(this)),
      FPort(new QSpinBox(this)),
      FSecurity(new QComboBox(this)),
      FUser(new QLineEdit(this)),
      FPassword(new QLineEdit(this)),
      FRecipient(new QLineEdit(this)),
      FCaFile(new QLineEdit(this)),
      FWebAddress(new QLineEdit(this)),
      FResult(new QLabel(this)) {
    setWindowTitle(U(A::DialogTitle));
    FServer->setObjectName("edtMailServer");
    FPort->setObjectName("edtMailPort");
    FSecurity->setObjectName("cmbMailSecurity");
    FUser->setObjectName("edtMailUser");
    FPassword->setObjectName("edtMailPassword");
    FRecipient->setObjectName("edtMailRecipient");
    FCaFile->setObjectName("edtMailCaFile");
    FWebAddress->setObjectName("edtWebAddress");
    FResult->setObjectName("lblAlertTest");
    FResult->setWordWrap(true);
    FResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FPassword->setEchoMode(QLineEdit::Password);
    FPort->setRange(1, cHighestPort);
    // The item order matters: index 0 is STARTTLS and index 1 is TLS, as the loading below, Mail
    // and SecurityChanged read it.
    FSecurity->addItem(U(A::SecurityStartTls));
    FSecurity->addItem(U(A::SecurityTls));

    TMailSettings mail;
    try {
        mail = TAlertSettings::LoadMail(FRootConfigDir);
        // Inside the same try: when loading the mail throws, the web address is not read either.
        FWebAddress->setText(Q(TAlertSettings::LoadWebAddress(FSite.ConfigDir)));
    } catch (const EMurnoError& error) {
        FResult->setText(Q(error.what()));  // the fields start empty; saving rewrites them
    }
    FServer->setText(Q(mail.Server));
    FSecurity->setCurrentIndex(mail.Security == TMailSecurity::Tls ? 1 : 0);
    FPort->setValue(mail.Port);
    FUser->setText(Q(mail.User));
    FPassword->setText(Q(mail.Password));
    FRecipient->setText(Q(mail.Recipient));
    FCaFile->setText(Q(mail.CaFile));
    // Connected only after every field is filled, so loading never runs SecurityChanged and the
    // stored port stays.
    connect(FSecurity, &QComboBox::currentIndexChanged, this, &TAlertsDialog::SecurityChanged);

    auto* chooseCa = new QPushButton(U(A::ChooseCaFile), this);
    connect(chooseCa, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, U(A::MailCaFile), FCaFile->text(),
                                                          U(A::CaFileFilter));
        // An empty result means the picker was cancelled, so the typed path stays.
        if (!file.isEmpty()) {
            FCaFile->setText(file);
        }
    });
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(FCaFile);
    caRow->addWidget(chooseCa);

    // Makes a test button that does not take Enter, so Enter in a field still presses OK rather
    // than a test.
    const auto testButton = [this](const char* text, const char* name,
                                   void (TAlertsDialog::*click)()) {
        auto* button = new QPushButton(U(text), this);
        button->setObjectName(name);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, click);
        return button;
    };

    // Hints below the forms, not in them: a wrapped label in a form row gets too little height.
    auto* mailBox = new QGroupBox(U(A::MailGroup), this);
    auto* mailLayout = new QVBoxLayout(mailBox);
    auto* mailForm = new QFormLayout;
    mailLayout->addLayout(mailForm);
    mailForm->addRow(U(A::MailServer), FServer);
    mailForm->addRow(U(A::MailSecurity), FSecurity);
    mailForm->addRow(U(A::MailPort), FPort);
    mailForm->addRow(U(A::MailUser), FUser);
    mailForm->addRow(U(A::MailPassword), FPassword);
    mailForm->addRow(U(A::MailRecipient), FRecipient);
    mailForm->addRow(U(A::MailCaFile), caRow);
    auto* caHint = new QLabel(U(A::MailCaFileHint), mailBox);
    caHint->setWordWrap(true);
    mailLayout->addWidget(caHint);
    mailLayout->addWidget(testButton(A::TestMail, "btnTestMail", &TAlertsDialog::TestMailClick));

    auto* webBox = new QGroupBox(Q(A::WebGroup(FSite.Name)), this);
    auto* webLayout = new QVBoxLayout(webBox);
    auto* webForm = new QFormLayout;
    webLayout->addLayout(webForm);
    webForm->addRow(U(A::WebAddress), FWebAddress);
    auto* webHint = new QLabel(U(A::WebAddressHint), webBox);
    webHint->setWordWrap(true);
    webLayout->addWidget(webHint);
    webLayout->addWidget(testButton(A::TestWeb, "btnTestWeb", &TAlertsDialog::TestWebClick));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &TAlertsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The settings scroll inside what the screen holds (a small screen or a large scale); the
    // buttons that close the dialog stay in sight.
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(mailBox);
    contentLayout->addWidget(webBox);
    contentLayout->addWidget(
        testButton(A::TestDesktop, "btnTestDesktop", &TAlertsDialog::TestDesktopClick));
    contentLayout->addWidget(FResult);
    auto* area = new QScrollArea(this);
    area->setFrameShape(QFrame::NoFrame);
    // Resizable with no horizontal bar: the content takes the area's width, and word-wrapped
    // labels fold instead of scrolling sideways.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(content);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(area);
    layout->addWidget(buttons);

    // The screen the dialog opens on: the parent's, or the primary one without a parent; either
    // may be null.
    const QScreen* screen = parent != nullptr ? parent->screen() : QGuiApplication::primaryScreen();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The content's own size, plus a scroll bar's width, the button row's height, the margins on
    // both sides and one spacing between area and buttons; e.g. content 500×700, bar 15, buttons
    // 35, margins 11 and spacing 6 give 537×763.
    QSize wanted = content->sizeHint() + QSize(bar, buttons->sizeHint().height()) +
                   QSize(2 * layout->contentsMargins().left(),
                         layout->spacing() + 2 * layout->contentsMargins().top());
    // boundedTo keeps each side within the available area less 16 by 40, e.g. 537×763 on a
    // 1366×728 area becomes 537×688.
    if (screen != nullptr) {
        // Room for the frame and title bar the window manager adds.
        wanted = wanted.boundedTo(screen->availableGeometry().size() - QSize(16, 40));
    }
    resize(wanted);
}

// Every text but the password is trimmed, so spaces at the ends of a password count.
TMailSettings TAlertsDialog::Mail() const {
    TMailSettings mail;
    mail.Server = FServer->text().trimmed().toStdString();
    mail.Port = FPort->value();
    // Index 1 is TLS; any other index, including -1 for no selection, is STARTTLS.
    mail.Security = FSecurity->currentIndex() == 1 ? TMailSecurity::Tls : TMailSecurity::StartTls;
    mail.User = FUser->text().trimmed().toStdString();
    mail.Password = FPassword->text().toStdString();
    mail.Recipient = FRecipient->text().trimmed().toStdString();
    mail.CaFile = FCaFile->text().trimmed().toStdString();
    return mail;
}

std::string TAlertsDialog::WebAddress() const {
    return FWebAddress->text().trimmed().toStdString();
}

void TAlertsDialog::SecurityChanged() {
    // The usual port of the other way, unless the person typed a port of their own.
    const bool tls = FSecurity->currentIndex() == 1;
    // Switches only from the other mode's standard port to this mode's: choosing TLS while the
    // STARTTLS port is set moves to the TLS port, while any other port stays.
    if (FPort->value() == (tls ? TMailSettings::cStartTlsPort : TMailSettings::cTlsPort)) {
        FPort->setValue(tls ? TMailSettings::cTlsPort : TMailSettings::cStartTlsPort);
    }
}

void TAlertsDialog::ShowResult(const std::vector<std::string>& problems) {
    // Only the first problem is shown; no problems means the test alert went out.
    FResult->setText(problems.empty() ? U(A::TestSent) : Q(problems.front()));
}

void TAlertsDialog::TestDesktopClick() {
    // Checked first, so a missing session bus gets its own message instead of a failed show.
    if (!TDesktopNotifier::SessionBusAvailable()) {
        ShowResult({A::NoSessionBus});
        return;
    }
    const std::string problem = TDesktopNotifier::Show(TestAlert());
    // An empty text from Show means the notification was shown; any other text is the one problem.
    ShowResult(problem.empty() ? std::vector<std::string>{} : std::vector{problem});
}

void TAlertsDialog::TestMailClick() {
    const TMailSettings mail = Mail();
    if (!mail.Enabled()) {
        ShowResult({A::MailIncomplete});
        return;
    }
    FResult->clear();
    FSender.Send(
        [mail]() -> std::vector<std::string> {
            try {
                TMailAlert::Send(mail, TestAlert());
            } catch (const EMurnoError& error) {
                return {error.what()};
            }
            return {};
        },
        [this](const std::vector<std::string>& problems) { ShowResult(problems); });
}

void TAlertsDialog::TestWebClick() {
    const std::string address = WebAddress();
    if (address.empty()) {
        ShowResult({A::WebEmpty});
        return;
    }
    FResult->clear();
    FSender.Send(
        [address]() -> std::vector<std::string> {
            try {
                TWebAlert::Call(address, true);
            } catch (const EMurnoError& error) {
                return {error.what()};
            }
            return {};
        },
        [this](const std::vector<std::string>& problems) { ShowResult(problems); });
}

void TAlertsDialog::accept() {
    const std::string address = WebAddress();
    // An empty address is allowed and stored as empty; a non-empty one must pass Usable before
    // anything is saved.
    if (!address.empty() && !TWebAlert::Usable(address)) {
        ShowResult({A::WebFailed(A::WebAddressUnusable)});
        return;
    }
    try {
        // Mail goes to the root folder shared by all sites, the address to this site's folder;
        // when the mail save throws, the address is not saved.
        TAlertSettings::SaveMail(FRootConfigDir, Mail());
        TAlertSettings::SaveWebAddress(FSite.ConfigDir, address);
    } catch (const EMurnoError& error) {
        ShowResult({error.what()});
        return;
    }
    QDialog::accept();
}
