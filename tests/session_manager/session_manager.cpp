// A small XSMP session manager for the tests, over libSM and libICE.
//
// It listens on the local ICE transport, prints "address NETWORK-IDS" and then one line on
// stdout for everything its clients do ("registered ID", "property NAME", "property
// RestartStyleHint=N", "interact-request normal|errors", "interact-done cancel=0|1",
// "save-done success=0|1", "die", "save-complete", "shutdown-cancelled", "closed"). It reads
// commands from stdin, one a line:
//   checkpoint any|errors|none   a save while the session goes on (xsm's Checkpoint)
//   shutdown any|errors|none     a log-off: a save with shutdown, then Die unless cancelled
//   die                          Die without a save
//   hold                         grant no interaction until the next log-off
//   cancel                       cancel the log-off, as when another client refuses it
// Interaction is granted to each client that asks, in turn. It ends when stdin ends.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

// One client whose protocol setup is complete. OnNewClient makes it and hands its pointer to libSM
// as the data of every callback, and Forget deletes it. saving is true from the save request until
// the client's answer, and a single client with it set holds up the end of the save.
struct Client {
  SmsConn connection = nullptr;
  IceConn ice = nullptr;
  bool registered = false;
  bool saving = false;
};

std::vector<Client*> clients;
// A connection sits here between its acceptance and OnNewClient. The main loop must poll it all
// the same, because reading its messages is what carries the setup forward.
std::vector<IceConn> pending;  // accepted, not yet clients
std::deque<Client*> waitingToInteract;
// At most one client interacts at a time. Null means the next one in the queue may be granted.
Client* interacting = nullptr;
bool holdInteraction = false;
// saveInProgress covers a checkpoint and a log-off alike, and shutdownInProgress tells them apart.
// shutdownCancelled keeps a cancelled log-off open until the clients still saving have answered.
// FinishSaveIfDone resets all three together.
bool saveInProgress = false;
bool shutdownInProgress = false;
bool shutdownCancelled = false;
int clientNumber = 0;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  // The reader is at the other end of a pipe, where stdout is fully buffered, so without the flush
  // it would wait for lines already printed.
  std::fflush(stdout);
}

Bool AllowLocal(char*) { return True; }

// Takes the client out of the list, the queue and the interaction before deleting it, so no
// pointer to it is left behind. Each loop stops right after its erase, which makes the iterator
// invalid. Callers close the connection themselves.
void Forget(Client* client) {
  for (auto it = clients.begin(); it != clients.end(); ++it)
    if (*it == client) {
      clients.erase(it);
      break;
    }
  for (auto it = waitingToInteract.begin(); it != waitingToInteract.end(); ++it)
    if (*it == client) {
      waitingToInteract.erase(it);
      break;
    }
  if (interacting == client) interacting = nullptr;
  delete client;
}

void GrantNextInteraction() {
  if (holdInteraction || interacting || waitingToInteract.empty()) return;
  interacting = waitingToInteract.front();
  waitingToInteract.pop_front();
  SmsInteract(interacting->connection);
}

// Ends the running save once no client is saving. It is called after each event that can remove
// the last obstacle: an answer, a departure, a cancel, or the start of a save. With two clients
// saving, the first answer returns at the loop and the second one ends the save. A cancelled
// log-off sends neither message and only resets the flags.
void FinishSaveIfDone() {
  if (!saveInProgress) return;
  for (Client* client : clients)
    if (client->saving) return;
  if (shutdownInProgress && !shutdownCancelled) {
    Say("die");
    for (Client* client : clients)
      if (client->registered) SmsDie(client->connection);
  } else if (!shutdownInProgress) {
    Say("save-complete");
    for (Client* client : clients)
      if (client->registered) SmsSaveComplete(client->connection);
  }
  saveInProgress = false;
  shutdownInProgress = false;
  shutdownCancelled = false;
  // A hold lasts until the end of any save, a checkpoint's included.
  holdInteraction = false;
}

Status OnRegister(SmsConn connection, SmPointer data, char*) {
  auto* client = static_cast<Client*>(data);
  char* id = SmsGenerateClientID(connection);
  // The number is used up only when libSM yields no ID: the first such client becomes
  // "1test-client-1", the next "1test-client-2".
  std::string name = id ? id : "1test-client-" + std::to_string(++clientNumber);
  if (id) std::free(id);
  SmsRegisterClientReply(connection, const_cast<char*>(name.c_str()));
  client->registered = true;
  Say("registered " + name);
  return 1;
}

void OnInteractRequest(SmsConn, SmPointer data, int dialogType) {
  Say(std::string("interact-request ") + (dialogType == SmDialogNormal ? "normal" : "errors"));
  waitingToInteract.push_back(static_cast<Client*>(data));
  GrantNextInteraction();
}

// Does nothing outside a log-off or on a second cancel, so the line is printed once for each
// log-off. saveInProgress stays set, since clients may still owe their answer to the save.
void CancelShutdown() {
  if (!shutdownInProgress || shutdownCancelled) return;
  shutdownCancelled = true;
  Say("shutdown-cancelled");
  // The cancel ends every interaction, granted or still waiting, so the queue is emptied before a
  // later call could grant from it.
  waitingToInteract.clear();
  interacting = nullptr;
  for (Client* client : clients)
    if (client->registered) SmsShutdownCancelled(client->connection);
}

void OnInteractDone(SmsConn, SmPointer data, Bool cancel) {
  Say(std::string("interact-done cancel=") + (cancel ? "1" : "0"));
  // Freed before the next grant, which would otherwise return at once. After a cancelled log-off
  // the queue is empty and nobody is granted.
  if (interacting == static_cast<Client*>(data)) interacting = nullptr;
  if (cancel) CancelShutdown();
  GrantNextInteraction();
}

// A save that a client asks for is ignored; saves start only from commands on stdin.
void OnSaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}

void OnSaveYourselfDone(SmsConn, SmPointer data, Bool success) {
  Say(std::string("save-done success=") + (success ? "1" : "0"));
  static_cast<Client*>(data)->saving = false;
  FinishSaveIfDone();
}

void OnCloseConnection(SmsConn connection, SmPointer data, int count, char** reasons) {
  Say("closed");
  SmFreeReasons(count, reasons);
  // Fetched first, because SmsCleanUp frees the connection object it is read from.
  IceConn ice = SmsGetIceConnection(connection);
  SmsCleanUp(connection);
  // Without this, IceCloseConnection would negotiate with the other side instead of closing at
  // once.
  IceSetShutdownNegotiation(ice, False);
  IceCloseConnection(ice);
  Forget(static_cast<Client*>(data));
  // A client that leaves in the middle of a save no longer counts, and it may have been the last
  // one awaited.
  FinishSaveIfDone();
}

// The callback owns the array and each property in it, so both are freed here. The hint's value is
// a single byte and is printed as a number: a byte of 3 gives "property RestartStyleHint=3".
void OnSetProperties(SmsConn, SmPointer, int count, SmProp** properties) {
  for (int i = 0; i < count; ++i) {
    std::string line = std::string("property ") + properties[i]->name;
    if (std::strcmp(properties[i]->name, SmRestartStyleHint) == 0 && properties[i]->num_vals == 1 &&
        properties[i]->vals[0].length >= 1)
      line += "=" + std::to_string(static_cast<unsigned char*>(properties[i]->vals[0].value)[0]);
    Say(line);
    SmFreeProperty(properties[i]);
  }
  std::free(properties);
}

void OnDeleteProperties(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

void OnGetProperties(SmsConn connection, SmPointer) { SmsReturnProperties(connection, 0, nullptr); }

Status OnNewClient(SmsConn connection, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**) {
  auto* client = new Client;
  client->connection = connection;
  client->ice = SmsGetIceConnection(connection);
  clients.push_back(client);
  // The connection now belongs to a client, and leaving it in pending would have it polled and
  // processed twice in a round.
  for (auto it = pending.begin(); it != pending.end(); ++it)
    if (*it == client->ice) {
      pending.erase(it);
      break;
    }
  *mask = 0;
  auto set = [&](unsigned long bit) { *mask |= bit; };
  callbacks->register_client = {OnRegister, client};
  set(SmsRegisterClientProcMask);
  callbacks->interact_request = {OnInteractRequest, client};
  set(SmsInteractRequestProcMask);
  callbacks->interact_done = {OnInteractDone, client};
  set(SmsInteractDoneProcMask);
  callbacks->save_yourself_request = {OnSaveYourselfRequest, client};
  set(SmsSaveYourselfRequestProcMask);
  callbacks->save_yourself_done = {OnSaveYourselfDone, client};
  set(SmsSaveYourselfDoneProcMask);
  callbacks->close_connection = {OnCloseConnection, client};
  set(SmsCloseConnectionProcMask);
  callbacks->set_properties = {OnSetProperties, client};
  set(SmsSetPropertiesProcMask);
  callbacks->delete_properties = {OnDeleteProperties, client};
  set(SmsDeletePropertiesProcMask);
  callbacks->get_properties = {OnGetProperties, client};
  set(SmsGetPropertiesProcMask);
  return 1;
}

// Any other word, and a missing one, means no interaction.
int InteractStyle(const std::string& word) {
  if (word == "any") return SmInteractStyleAny;
  if (word == "errors") return SmInteractStyleErrors;
  return SmInteractStyleNone;
}

void RunCommand(const std::string& line) {
  const size_t blank = line.find(' ');
  // "shutdown any" splits at index 8 into "shutdown" and "any". Without a blank, substr takes the
  // whole line and the argument is empty.
  const std::string verb = line.substr(0, blank);
  const std::string argument = blank == std::string::npos ? "" : line.substr(blank + 1);
  if (verb == "checkpoint" || verb == "shutdown") {
    saveInProgress = true;
    shutdownInProgress = verb == "shutdown";
    shutdownCancelled = false;
    for (Client* client : clients) {
      // A client that has not registered gets no request and is not marked as saving, so it cannot
      // hold up the save.
      if (!client->registered) continue;
      client->saving = true;
      SmsSaveYourself(client->connection, SmSaveBoth, shutdownInProgress ? True : False, InteractStyle(argument),
                      False);
    }
    // With no registered client there is no answer to wait for: a shutdown then prints "die" at
    // once, and a checkpoint "save-complete".
    FinishSaveIfDone();
  } else if (verb == "die") {
    Say("die");
    for (Client* client : clients)
      if (client->registered) SmsDie(client->connection);
  } else if (verb == "hold") {
    holdInteraction = true;
  } else if (verb == "cancel") {
    CancelShutdown();
    FinishSaveIfDone();
  } else if (!verb.empty()) {
    Say("unknown " + verb);
  }
}

// A client's connection went away without a close message.
void DropBroken(IceConn ice) {
  for (Client* client : clients)
    if (client->ice == ice) {
      Say("closed");
      SmsCleanUp(client->connection);
      IceSetShutdownNegotiation(ice, False);
      IceCloseConnection(ice);
      Forget(client);
      FinishSaveIfDone();
      // Forget has erased from the list this loop walks, so the loop must not go on.
      return;
    }
  // A connection that never became a client has no session object to clean up and no part in a
  // save.
  for (auto it = pending.begin(); it != pending.end(); ++it)
    if (*it == ice) {
      pending.erase(it);
      IceCloseConnection(ice);
      return;
    }
}

// The default handler of libICE ends the process. Returning instead lets IceProcessMessages report
// the error to the main loop, which then calls DropBroken.
void IgnoreIoError(IceConn) {}

}  // namespace

int main() {
  IceSetIOErrorHandler(IgnoreIoError);  // a client that goes away is noticed as such
  char error[256] = "";
  if (!SmsInitialize("scheduler-tests", "1.0", OnNewClient, nullptr, AllowLocal, sizeof error, error)) {
    std::fprintf(stderr, "SmsInitialize: %s\n", error);
    return 1;
  }
  int count = 0;
  IceListenObj* listeners = nullptr;
  if (!IceListenForConnections(&count, &listeners, sizeof error, error)) {
    std::fprintf(stderr, "IceListenForConnections: %s\n", error);
    return 1;
  }
  // Only the local transport: the tests' clients are on this machine.
  std::vector<IceListenObj> local;
  for (int i = 0; i < count; ++i) {
    IceSetHostBasedAuthProc(listeners[i], AllowLocal);
    char* address = IceGetListenConnectionString(listeners[i]);
    if (address && std::strncmp(address, "local/", 6) == 0) local.push_back(listeners[i]);
    std::free(address);
  }
  if (local.empty()) {
    std::fprintf(stderr, "no local transport\n");
    return 1;
  }
  char* ids = IceComposeNetworkIdList(static_cast<int>(local.size()), local.data());
  Say(std::string("address ") + ids);
  std::free(ids);

  std::string input;
  for (;;) {
    std::vector<pollfd> fds;
    // The order is fixed: stdin at 0, then the listeners, then the connections. With one listener,
    // connections[0] is at fds[2].
    fds.push_back({STDIN_FILENO, POLLIN, 0});
    for (IceListenObj listener : local) fds.push_back({IceGetListenConnectionNumber(listener), POLLIN, 0});
    // A copy, so that the indices still match fds when a command or a message changes the lists
    // during the round. A connection accepted in this round is first polled in the next.
    std::vector<IceConn> connections(pending);
    for (Client* client : clients) connections.push_back(client->ice);
    for (IceConn ice : connections) fds.push_back({IceConnectionNumber(ice), POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) continue;

    if (fds[0].revents) {
      char buffer[256];
      ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
      // The end of input leaves the loop and with it the program.
      if (got <= 0) break;
      input.append(buffer, static_cast<size_t>(got));
      size_t end;
      // One read may bring several commands or part of one: "hold\nca" runs "hold" and keeps "ca"
      // for the next read.
      while ((end = input.find('\n')) != std::string::npos) {
        RunCommand(input.substr(0, end));
        input.erase(0, end + 1);
      }
    }
    for (size_t i = 0; i < local.size(); ++i) {
      if (!fds[1 + i].revents) continue;
      IceAcceptStatus status;
      IceConn ice = IceAcceptConnection(local[i], &status);
      if (ice && status == IceAcceptSuccess) pending.push_back(ice);
    }
    for (size_t i = 0; i < connections.size(); ++i) {
      if (!fds[1 + local.size() + i].revents) continue;
      IceConn ice = connections[i];
      // The connection may have been closed by an earlier one's messages in this round.
      bool known = false;
      for (IceConn p : pending) known = known || p == ice;
      for (Client* client : clients) known = known || client->ice == ice;
      if (!known) continue;
      IceProcessMessagesStatus status = IceProcessMessages(ice, nullptr, nullptr);
      // An orderly close needs nothing more here, as OnCloseConnection has already run inside
      // IceProcessMessages.
      if (status == IceProcessMessagesIOError) DropBroken(ice);
    }
  }
  return 0;
}
