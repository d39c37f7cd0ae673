#pragma once

#include "network/NetworkEvent.h"

#include <string>

namespace engine {

class Bank;
class Message;
class NetworkDriver;
class Peer;
struct Address;

// At most one connection, to one server. Everything happens on the calling thread: the
// library sends, receives and retransmits only inside Update, Disconnect and destruction.
class Client {
public:
    // Made by the current driver.
    static Client* Create();

    Client();
    // A derived client disconnects at once before its host goes.
    virtual ~Client();

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Drops any earlier connection at once and starts a new one. The server peer, or NULL
    // when the attempt cannot start; the notice -1 (or -2 when the attempt fails) comes
    // through Update.
    virtual Peer* Connect(const Address& address);
    // force: at once, deleting the server peer, with no notice. Otherwise the notice -2
    // comes through Update when the server acknowledges; an attempt not yet answered ends at
    // once, without one, and the server peer is kept.
    virtual void Disconnect(bool force);
    // Every client message travels reliably and in order on channel 0, whatever channel and
    // flags say. False without a connection or when the library refuses the packet.
    virtual bool Send(int id, Bank* data, int channel, int flags);
    // The text and its NUL; an empty text sends the bare id.
    virtual bool Send(int id, const std::string& text, int channel, int flags);
    // The longest text one message to the server can carry; 0 without a server peer.
    std::size_t LargestText() const;
    // At most one event per call, waiting up to timeout ms (0 polls). The caller owns the
    // message; NULL when nothing for the application happened.
    virtual Message* Update(int timeout);

    // The current driver at construction; held by a reference of the client's own.
    NetworkDriver* driver;
    // Owned; NULL while idle.
    Peer* serverpeer = nullptr;

protected:
    // Back-end work.
    // Starts a connection; the library's record of it, or NULL when it refuses.
    virtual void* Open(const Address& address) = 0;
    virtual void Flush() = 0;
    virtual NetworkEvent Service(int timeout) = 0;
    // Frees a received packet.
    virtual void Discard(NetworkEvent& event) = 0;
};

}  // namespace engine
