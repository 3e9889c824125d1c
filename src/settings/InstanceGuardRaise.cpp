// The desktop program's side of the instance socket ("raise"), apart from the lock so that
// the CLI, which only takes the lock, starts without Qt Network.
#include "settings/InstanceGuard.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

Q_LOGGING_CATEGORY(lcInstance, "lumivault.instance", QtInfoMsg)

namespace {

const QByteArray kRaise = "raise\n";

} // namespace

bool InstanceGuard::listen(QString* error) {
    const QString path = socketPath();
    if (path.isEmpty()) {
        if (error) *error = QStringLiteral("No private folder for the instance socket");
        return false;
    }
    auto* server = new QLocalServer(this);
    server_ = server;
    server->setSocketOptions(QLocalServer::UserAccessOption);
    server->setMaxPendingConnections(4);
    if (!server->listen(path)) {
        // We hold the lock, so a socket left there belongs to a copy that is gone.
        QLocalServer::removeServer(path);
        if (!server->listen(path)) {
            if (error) *error = server->errorString();
            return false;
        }
    }
    connect(server, &QLocalServer::newConnection, this, &InstanceGuard::onConnection);
    return true;
}

void InstanceGuard::onConnection() {
    auto* server = static_cast<QLocalServer*>(server_);
    while (QLocalSocket* s = server->nextPendingConnection()) {
        QPointer<QLocalSocket> socket(s);
        connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
        // A peer that says nothing useful within 2 s is dropped.
        QTimer::singleShot(2000, s, [socket] {
            if (socket) socket->abort();
        });
        connect(s, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket) return;
            if (socket->bytesAvailable() > qint64(kRaise.size()) || !kRaise.startsWith(socket->peek(64))) {
                qCWarning(lcInstance) << "Unexpected request on the instance socket; dropped";
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < qint64(kRaise.size())) return; // wait for the rest
            socket->readAll();
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            emit raiseRequested();
        });
    }
}

bool InstanceGuard::SendRaise(const QString& settingsFolder, int timeoutMs) {
    const QString path = SocketPathFor(settingsFolder);
    if (path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kRaise);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    const bool answered = socket.waitForReadyRead(timeoutMs) && socket.readAll().startsWith("ok");
    socket.disconnectFromServer();
    return answered;
}

