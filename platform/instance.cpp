#include "platform/instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QString>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 3000;
// The desktop's activation token that a request may carry (xdg-activation on Wayland): at
// most this long, of visible ASCII characters.
constexpr std::size_t kMaxTokenLength = 150;
// A request is one short line; anything longer is not one of ours.
constexpr qint64 kMaxRequestLength = 9 + kMaxTokenLength;
constexpr char kActivateRequest[] = "activate";
constexpr char kActivateAnswer[] = "ok";
// Room for a socket's path, without its terminator.
constexpr size_t kSocketPathRoom = sizeof(sockaddr_un{}.sun_path) - 1;

std::function<void()>& ActivationHandler() {
  static std::function<void()> handler;
  return handler;
}

// The token of the request being answered.
std::string& CurrentToken() {
  static std::string token;
  return token;
}

bool IsToken(const QByteArray& token) {
  if (token.isEmpty() || static_cast<std::size_t>(token.size()) > kMaxTokenLength) return false;
  for (char c : token)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

// A class held by this process: its socket, the lock that makes it ours, and the folder both
// are in (kept open, as a long folder path is reached through it).
struct Registration {
  QLocalServer* server = nullptr;
  int lock = -1;
  int folder = -1;
};

// Registered classes by folded name. Kept for the whole process and never destroyed at
// exit: the listening sockets and locks end with the process anyway, and Qt objects must not
// outlive the application in static destructors.
std::map<std::string, Registration>& Registrations() {
  static auto* registrations = new std::map<std::string, Registration>;
  return *registrations;
}

// Class names match without regard to case, as the platform's do.
std::string FoldName(const char* className) {
  std::string folded = className ? className : "";
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

bool OwnFolder(const struct stat& info, mode_t othersMayNot) {
  return S_ISDIR(info.st_mode) && info.st_uid == getuid() && (info.st_mode & othersMayNot) == 0;
}

// A folder that the session gives: the user's own, and no one else may write in it.
bool IsSessionFolder(const std::string& path) {
  struct stat info;
  return !path.empty() && path[0] == '/' && stat(path.c_str(), &info) == 0 && OwnFolder(info, S_IWGRP | S_IWOTH);
}

std::string HostName() {
  char name[256] = "";
  gethostname(name, sizeof name - 1);
  std::string safe;
  for (const char* c = name; *c && safe.size() < 64; ++c)
    if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '-' || *c == '_' ||
        *c == '.')
      safe += *c;
  return safe.empty() || safe[0] == '.' ? "localhost" : safe;
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  char buffer[4096];
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir[0] == '/')
    return found->pw_dir;
  return "";
}

// Without a runtime folder: one of the program's own, made in the user's cache folder and
// named after the machine, as a home folder may be shared between machines.
std::string CacheFolder() {
  std::string base;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  if (cache && cache[0] == '/') {
    base = cache;
  } else {
    std::string home = HomeFolder();
    if (home.empty()) return "";
    base = home + "/.cache";
  }
  mkdir(base.c_str(), 0700);
  const std::string folder = base + "/scheduler-" + HostName();
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return "";
  struct stat info;
  if (lstat(folder.c_str(), &info) != 0 || !OwnFolder(info, S_IRWXG | S_IRWXO)) return "";
  return folder;
}

// The socket's file name for a class: readable, and told apart by a hash of the whole name.
std::string SocketFileName(const char* className) {
  const std::string folded = FoldName(className);
  std::string readable;
  for (char c : folded)
    if (readable.size() < 32 && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
      readable += c;
  QByteArray hash = QCryptographicHash::hash(QByteArray::fromStdString(folded), QCryptographicHash::Sha256);
  return "scheduler." + readable + "." + hash.toHex().left(16).toStdString();
}

// The path to reach a file of the folder by; a path too long for a socket's address goes
// through the open folder.
QString SocketAddress(const std::string& folder, int folderHandle, const std::string& file) {
  std::string path = folder + "/" + file;
  if (path.size() > kSocketPathRoom) path = "/proc/self/fd/" + std::to_string(folderHandle) + "/" + file;
  return QString::fromStdString(path);
}

int OpenFolder(const std::string& folder) { return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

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
    // "activate", or "activate TOKEN" with the later start's activation token.
    const QByteArray token = request.startsWith(QByteArray(kActivateRequest) + ' ')
                                 ? request.mid(static_cast<int>(sizeof kActivateRequest))
                                 : QByteArray();
    if (request != kActivateRequest && !IsToken(token)) {
      socket->abort();
      return;
    }
    // The handler may run a nested event loop, in which the client can go away.
    CurrentToken() = token.toStdString();
    if (ActivationHandler()) ActivationHandler()();
    CurrentToken().clear();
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
  if (!className || !*className || Registrations().count(FoldName(className))) return false;
  const std::string folder = InstanceFolder();
  if (folder.empty()) return false;
  const int handle = OpenFolder(folder);
  if (handle < 0) return false;
  socket->connectToServer(SocketAddress(folder, handle, SocketFileName(className)));
  const bool connected = socket->waitForConnected(kConnectTimeoutMs);
  close(handle);
  if (!connected) return false;
  if (PeerIsSameUser(socket->socketDescriptor())) return true;
  socket->abort();
  return false;
}

}  // namespace

std::string InstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && IsSessionFolder(runtime)) return runtime;
  const std::string byUser = "/run/user/" + std::to_string(getuid());
  if (IsSessionFolder(byUser)) return byUser;
  return CacheFolder();
}

std::string InstanceSocketName(const char* className) {
  const std::string folder = InstanceFolder();
  return folder.empty() ? "" : folder + "/" + SocketFileName(className);
}

BOOL RegisterClassExA(const WNDCLASSEXA* windowClass) {
  if (!windowClass || !windowClass->lpszClassName || !*windowClass->lpszClassName) return FALSE;
  const std::string folded = FoldName(windowClass->lpszClassName);
  if (Registrations().count(folded)) return FALSE;
  const std::string folder = InstanceFolder();
  if (folder.empty()) {
    std::fprintf(stderr,
                 "scheduler: no folder of this user's own for the running instance's lock "
                 "(set XDG_RUNTIME_DIR or HOME)\n");
    return FALSE;
  }
  Registration registration;
  registration.folder = OpenFolder(folder);
  const std::string file = SocketFileName(windowClass->lpszClassName);
  if (registration.folder >= 0)
    registration.lock =
        openat(registration.folder, (file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  auto release = [&registration] {
    if (registration.lock >= 0) close(registration.lock);
    if (registration.folder >= 0) close(registration.folder);
    return FALSE;
  };
  if (registration.lock < 0) {
    std::fprintf(stderr, "scheduler: cannot make the running instance's lock in %s: %s\n", folder.c_str(),
                 std::strerror(errno));
    return release();
  }
  // A live instance holds the lock; none can hold it once its process has ended.
  if (flock(registration.lock, LOCK_EX | LOCK_NB) != 0) return release();
  // The name is ours now: a socket still there was left by an instance that was killed.
  unlinkat(registration.folder, file.c_str(), 0);
  auto* server = new QLocalServer;
  if (!server->listen(SocketAddress(folder, registration.folder, file))) {
    std::fprintf(stderr, "scheduler: cannot make the running instance's socket in %s: %s\n", folder.c_str(),
                 server->errorString().toLocal8Bit().constData());
    delete server;
    return release();
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server] {
    while (QLocalSocket* socket = server->nextPendingConnection()) ServeConnection(socket);
  });
  registration.server = server;
  Registrations()[folded] = registration;
  return TRUE;
}

BOOL UnregisterClassA(const char* className, void* /*instance*/) {
  auto found = Registrations().find(FoldName(className));
  if (found == Registrations().end()) return FALSE;
  Registration registration = found->second;
  Registrations().erase(found);
  registration.server->close();  // removes the socket file
  registration.server->deleteLater();
  close(registration.lock);  // frees the name
  close(registration.folder);
  return TRUE;
}

bool InstanceWindow::Activate(const std::string& token) const { return RequestActivation(className_.c_str(), token); }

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

bool RequestActivation(const char* className, const std::string& token) {
  QLocalSocket socket;
  if (!ConnectToInstance(className, &socket)) return false;
  QByteArray request(kActivateRequest);
  // A token that could not be one is left out: the instance still comes forward.
  if (IsToken(QByteArray::fromStdString(token))) request += ' ' + QByteArray::fromStdString(token);
  socket.write(request + '\n');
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

std::string ActivationToken() { return CurrentToken(); }
