#include "platform/instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QString>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 3000;
// A request is one short line; anything longer is not one of ours.
constexpr qint64 kMaxRequestLength = 64;
constexpr char kActivateRequest[] = "activate";
constexpr char kActivateAnswer[] = "ok";

std::function<void()>& ActivationHandler() {
  static std::function<void()> handler;
  return handler;
}

// Registered classes by folded name. Kept for the whole process and never destroyed at
// exit: the listening sockets end with the process anyway, and Qt objects must not outlive
// the application in static destructors.
std::map<std::string, QLocalServer*>& Servers() {
  static auto* servers = new std::map<std::string, QLocalServer*>;
  return *servers;
}

// Class names match without regard to case, as the platform's do.
std::string FoldName(const char* className) {
  std::string folded = className ? className : "";
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

std::string SessionKey() {
  const char* runtimeDir = std::getenv("XDG_RUNTIME_DIR");
  if (runtimeDir && *runtimeDir) return std::string("dir:") + runtimeDir;
  return "uid:" + std::to_string(getuid());
}

bool PeerIsSameUser(qintptr descriptor) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == getuid();
}

void AnswerRequests(QLocalSocket* socket) {
  QPointer<QLocalSocket> alive(socket);
  while (alive && socket->canReadLine()) {
    QByteArray request = socket->readLine(kMaxRequestLength + 1).trimmed();
    if (request != kActivateRequest) {
      socket->abort();
      return;
    }
    // The handler may run a nested event loop, in which the client can go away.
    if (ActivationHandler()) ActivationHandler()();
    if (!alive) return;
    socket->write(QByteArray(kActivateAnswer) + '\n');
    socket->flush();
  }
  if (alive && socket->bytesAvailable() > kMaxRequestLength) socket->abort();
}

void ServeConnection(QLocalSocket* socket) {
  QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  if (!PeerIsSameUser(socket->socketDescriptor())) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { AnswerRequests(socket); });
  if (socket->bytesAvailable() > 0) AnswerRequests(socket);
  // A probe that has come and gone already sends no disconnected signal any more.
  if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
}

// Connects to another process's registration of the class; false when there is none, when
// it is this process's own, or when it belongs to another user.
bool ConnectToInstance(const char* className, QLocalSocket* socket) {
  if (!className || !*className || Servers().count(FoldName(className))) return false;
  socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
  socket->connectToServer(QString::fromStdString(InstanceSocketName(className)));
  if (!socket->waitForConnected(kConnectTimeoutMs)) return false;
  if (PeerIsSameUser(socket->socketDescriptor())) return true;
  socket->abort();
  return false;
}

}  // namespace

std::string InstanceSocketName(const char* className) {
  std::string folded = FoldName(className);
  std::string readable;
  for (char c : folded)
    if (readable.size() < 32 && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      readable += c;
  QByteArray key = QByteArray::fromStdString(folded + '\n' + SessionKey());
  QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32);
  return "scheduler." + readable + "." + hash.toStdString();
}

BOOL RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName) return FALSE;
  std::string folded = FoldName(windowClass->lpszClassName);
  if (Servers().count(folded)) return FALSE;
  auto* server = new QLocalServer;
  server->setSocketOptions(QLocalServer::AbstractNamespaceOption);
  if (!server->listen(QString::fromStdString(InstanceSocketName(windowClass->lpszClassName)))) {
    delete server;
    return FALSE;
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server] {
    while (QLocalSocket* socket = server->nextPendingConnection()) ServeConnection(socket);
  });
  Servers()[folded] = server;
  return TRUE;
}

BOOL UnregisterClassA(const char* className, void* /*instance*/) {
  auto found = Servers().find(FoldName(className));
  if (found == Servers().end()) return FALSE;
  QLocalServer* server = found->second;
  Servers().erase(found);
  server->close();  // frees the name at once
  server->deleteLater();
  return TRUE;
}

bool InstanceWindow::Activate() const { return RequestActivation(className_.c_str()); }

InstanceWindow* FindInstanceWindow(const char* className) {
  QLocalSocket socket;
  if (!ConnectToInstance(className, &socket)) return nullptr;
  socket.disconnectFromServer();
  static auto* windows = new std::map<std::string, InstanceWindow>;
  std::string folded = FoldName(className);
  auto found = windows->find(folded);
  if (found == windows->end()) found = windows->emplace(folded, InstanceWindow(className)).first;
  return &found->second;
}

bool FindRunningInstance(const char* className) { return FindInstanceWindow(className) != nullptr; }

bool RequestActivation(const char* className) {
  QLocalSocket socket;
  if (!ConnectToInstance(className, &socket)) return false;
  socket.write(QByteArray(kActivateRequest) + '\n');
  QDeadlineTimer deadline(kAnswerTimeoutMs);
  socket.flush();
  while (!socket.canReadLine()) {
    if (deadline.hasExpired() || socket.bytesAvailable() > kMaxRequestLength) return false;
    if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) return false;
  }
  bool answered = socket.readLine(kMaxRequestLength + 1).trimmed() == kActivateAnswer;
  socket.disconnectFromServer();
  return answered;
}

void SetActivationHandler(std::function<void()> handler) { ActivationHandler() = std::move(handler); }
