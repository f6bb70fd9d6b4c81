#include "sites/TDesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QFileInfo>
#include <QStringList>
#include <QVariantMap>

namespace {

constexpr int cShowMs = -1;  // the service's own default
constexpr int cReplyMs = 10000;

}  // namespace

bool TDesktopNotifier::SessionBusAvailable() {
    // Asked before the bus library is touched: without a bus (cron) nothing is tried.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") ||
           (!runtime.isEmpty() && QFileInfo::exists(runtime + "/bus"));
}

std::string TDesktopNotifier::Show(const TAlert& alert) {
    // The bus connection needs an application object; the command-line tool has none.
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "murno-backup";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        return bus.lastError().message().toStdString();
    }
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
    // Critical urgency: a failed backup stays on the screen until the person dismisses it.
    QVariantMap hints;
    hints.insert("urgency", QVariant::fromValue(static_cast<uchar>(2)));
    hints.insert("desktop-entry", QString("murno"));
    call << QString("Murno") << 0u << QString("murno") << QString::fromStdString(alert.Title)
         << QString::fromStdString(alert.Body) << QStringList() << hints << cShowMs;
    const QDBusMessage reply = bus.call(call, QDBus::Block, cReplyMs);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        return reply.errorMessage().toStdString();
    }
    return {};
}
