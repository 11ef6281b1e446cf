#include "platform/instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kAnswerTimeoutMs = 3000;
// The desktop's activation token that a request may carry (xdg-activation on Wayland): at
// most this long, of visible ASCII characters.
constexpr std::size_t kMaxTokenLength = 150;
// A request is one short line; anything longer is not one of ours.
constexpr std::size_t kMaxRequestLength = 9 + kMaxTokenLength;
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

bool IsToken(const std::string& token) {
  if (token.empty() || token.size() > kMaxTokenLength) return false;
  for (char c : token)
    if (c < 0x21 || c > 0x7E) return false;
  return true;
}

// A class held by this process: its listening socket with the notifier that accepts its
// connections, the lock that makes it ours, the folder both are in (kept open, as a long
// folder path is reached through it) and the socket's name in it.
struct Registration {
  int socket = -1;
  QSocketNotifier* notifier = nullptr;
  int lock = -1;
  int folder = -1;
  std::string file;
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
std::string SocketPath(const std::string& folder, int folderHandle, const std::string& file) {
  std::string path = folder + "/" + file;
  if (path.size() > kSocketPathRoom) path = "/proc/self/fd/" + std::to_string(folderHandle) + "/" + file;
  return path;
}

// The socket's address for a path; false when even that is too long.
bool SocketAddress(const std::string& path, sockaddr_un* address) {
  *address = sockaddr_un{};
  address->sun_family = AF_UNIX;
  if (path.size() > kSocketPathRoom) return false;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Takes the first whole line out of buffer: true when there is one, and line its text without
// its end and the blanks around it.
bool TakeLine(std::string* buffer, std::string* line) {
  const std::size_t end = buffer->find('\n');
  if (end == std::string::npos) return false;
  const char* blanks = " \t\n\v\f\r";
  const std::string text = buffer->substr(0, end);
  buffer->erase(0, end + 1);
  const std::size_t first = text.find_first_not_of(blanks);
  *line = first == std::string::npos ? std::string() : text.substr(first, text.find_last_not_of(blanks) - first + 1);
  return true;
}

int OpenFolder(const std::string& folder) { return open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }

bool PeerIsSameUser(int descriptor) {
  ucred credentials{};
  socklen_t length = sizeof credentials;
  if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
  return credentials.uid == getuid();
}

// A connection of a later start to this process's registration: it sends "activate", or
// "activate TOKEN" with its activation token, a line at a time, and gets "ok" once the
// handler has run. Anything else, or a line too long for a request, ends the connection.
class Connection : public QObject {
public:
  Connection(int descriptor, QObject* registration)
      : QObject(registration), descriptor_(descriptor), notifier_(descriptor, QSocketNotifier::Read) {
    QObject::connect(&notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
  }
  ~Connection() override {
    notifier_.setEnabled(false);
    ::close(descriptor_);
  }

private:
  void OnReadable() {
    char bytes[512];
    const ssize_t got = ::recv(descriptor_, bytes, sizeof bytes, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (got <= 0) {
      End();  // gone, or the connection failed
      return;
    }
    buffer_.append(bytes, static_cast<std::size_t>(got));
    std::string request;
    while (TakeLine(&buffer_, &request)) {
      const std::string prefix = std::string(kActivateRequest) + ' ';
      const std::string token = request.rfind(prefix, 0) == 0 ? request.substr(prefix.size()) : std::string();
      if (request != kActivateRequest && !IsToken(token)) {
        End();
        return;
      }
      // The handler may run a nested event loop: this connection is not read meanwhile, and
      // may be ended by the time it returns.
      QPointer<Connection> alive(this);
      notifier_.setEnabled(false);
      CurrentToken() = token;
      if (ActivationHandler()) ActivationHandler()();
      CurrentToken().clear();
      if (!alive) return;
      notifier_.setEnabled(true);
      const std::string answer = std::string(kActivateAnswer) + '\n';
      if (::send(descriptor_, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) !=
          static_cast<ssize_t>(answer.size())) {
        End();
        return;
      }
    }
    if (buffer_.size() > kMaxRequestLength) End();
  }

  void End() {
    notifier_.setEnabled(false);
    deleteLater();
  }

  int descriptor_;
  QSocketNotifier notifier_;
  std::string buffer_;
};

// Accepts the connections waiting at a registration's socket; only the same user's are
// served, while the registration lasts.
void AcceptConnections(int listening, QObject* registration) {
  for (;;) {
    const int descriptor = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (descriptor < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    if (!PeerIsSameUser(descriptor)) {
      ::close(descriptor);
      continue;
    }
    new Connection(descriptor, registration);  // deletes itself at the connection's end
  }
}

// Waits until descriptor is ready for events, up to the deadline; false when it is not.
bool WaitFor(int descriptor, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd wait{descriptor, events, 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// A connection to another process, closed when it goes.
class ClientSocket {
public:
  ClientSocket() : descriptor_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)) {}
  ~ClientSocket() {
    if (descriptor_ >= 0) ::close(descriptor_);
  }
  ClientSocket(const ClientSocket&) = delete;
  ClientSocket& operator=(const ClientSocket&) = delete;
  int Descriptor() const { return descriptor_; }

private:
  int descriptor_;
};

// Connects to the socket at path within the time; a server whose queue of connections is
// full is tried again until then.
bool ConnectWithin(int descriptor, const std::string& path, int timeoutMs) {
  sockaddr_un address;
  if (descriptor < 0 || !SocketAddress(path, &address)) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EAGAIN || std::chrono::steady_clock::now() >= deadline) return false;
    ::poll(nullptr, 0, 5);
  }
}

// Connects to another process's registration of the class; false when there is none, when
// it is this process's own, or when it belongs to another user.
bool ConnectToInstance(const char* className, const ClientSocket& socket) {
  if (!className || !*className || Registrations().count(FoldName(className))) return false;
  const std::string folder = InstanceFolder();
  if (folder.empty()) return false;
  const int handle = OpenFolder(folder);
  if (handle < 0) return false;
  const bool connected =
      ConnectWithin(socket.Descriptor(), SocketPath(folder, handle, SocketFileName(className)), kConnectTimeoutMs);
  close(handle);
  return connected && PeerIsSameUser(socket.Descriptor());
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
  sockaddr_un address;
  registration.socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (registration.socket < 0 || !SocketAddress(SocketPath(folder, registration.folder, file), &address) ||
      ::bind(registration.socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(registration.socket, 50) != 0) {
    std::fprintf(stderr, "scheduler: cannot make the running instance's socket in %s: %s\n", folder.c_str(),
                 std::strerror(errno));
    if (registration.socket >= 0) close(registration.socket);
    return release();
  }
  registration.file = file;
  registration.notifier = new QSocketNotifier(registration.socket, QSocketNotifier::Read);
  const int listening = registration.socket;
  QSocketNotifier* notifier = registration.notifier;
  QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                   [listening, notifier] { AcceptConnections(listening, notifier); });
  Registrations()[folded] = registration;
  return TRUE;
}

BOOL UnregisterClassA(const char* className, void* /*instance*/) {
  auto found = Registrations().find(FoldName(className));
  if (found == Registrations().end()) return FALSE;
  Registration registration = found->second;
  Registrations().erase(found);
  registration.notifier->setEnabled(false);
  registration.notifier->deleteLater();
  unlinkat(registration.folder, registration.file.c_str(), 0);  // the socket's file goes first
  close(registration.socket);
  close(registration.lock);  // frees the name
  close(registration.folder);
  return TRUE;
}

bool InstanceWindow::Activate(const std::string& token) const { return RequestActivation(className_.c_str(), token); }

InstanceWindow* FindInstanceWindow(const char* className) {
  {
    ClientSocket socket;
    if (!ConnectToInstance(className, socket)) return nullptr;
  }
  static auto* windows = new std::map<std::string, InstanceWindow>;
  std::string folded = FoldName(className);
  auto found = windows->find(folded);
  if (found == windows->end()) found = windows->emplace(folded, InstanceWindow(className)).first;
  return &found->second;
}

bool FindRunningInstance(const char* className) { return FindInstanceWindow(className) != nullptr; }

bool RequestActivation(const char* className, const std::string& token) {
  ClientSocket socket;
  if (!ConnectToInstance(className, socket)) return false;
  std::string request(kActivateRequest);
  // A token that could not be one is left out: the instance still comes forward.
  if (IsToken(token)) request += ' ' + token;
  request += '\n';
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t wrote = ::send(socket.Descriptor(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (wrote > 0) {
      sent += static_cast<std::size_t>(wrote);
    } else if (wrote < 0 && errno == EINTR) {
      continue;
    } else if (wrote < 0 && errno == EAGAIN) {
      if (!WaitFor(socket.Descriptor(), POLLOUT, deadline)) return false;
    } else {
      return false;
    }
  }
  std::string received, answer;
  while (!TakeLine(&received, &answer)) {
    if (received.size() > kMaxRequestLength || !WaitFor(socket.Descriptor(), POLLIN, deadline)) return false;
    char bytes[256];
    const ssize_t got = ::recv(socket.Descriptor(), bytes, sizeof bytes, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got <= 0) return false;
    received.append(bytes, static_cast<std::size_t>(got));
  }
  return answer == kActivateAnswer;
}

void SetActivationHandler(std::function<void()> handler) { ActivationHandler() = std::move(handler); }

std::string ActivationToken() { return CurrentToken(); }
