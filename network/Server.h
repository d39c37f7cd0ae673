#pragma once

#include "network/NetworkEvent.h"

#include <string>

namespace engine {

class Bank;
class Message;
class NetworkDriver;
class Peer;

// Listens on a UDP port and accepts peers. Everything happens on the calling thread: the
// library works only inside Update, Disconnect's flush and destruction.
class Server {
public:
    // Send flags: 2 asks for reliable delivery, and without 1 packets may arrive out of order.
    static constexpr int Sequenced = 1;
    static constexpr int Reliable = 2;

    // Made by the current driver; NULL when the port cannot be taken.
    static Server* Create(int port);

    Server();
    // The peers made for connections stay with the application, detached from the host.
    virtual ~Server();

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // At most one event per call, waiting up to timeout ms (0 polls). A new peer comes with
    // -1; the same peer comes with -2 when it leaves, and the application deletes it then.
    // Received messages do not say which peer sent them.
    virtual Message* Update(int timeout);
    // The peer is not deleted.
    virtual void Disconnect(Peer* peer, bool force);
    // Every server packet travels on channel 0, whatever channel says.
    virtual bool Send(Peer* peer, int id, const std::string& text, int channel, int flags);
    virtual bool Send(Peer* peer, int id, Bank* data, int channel, int flags);
    // To every connected peer; always true.
    virtual bool Broadcast(int id, Bank* data, int channel, int flags);
    virtual bool Broadcast(int id, const std::string& text, int channel, int flags);

    // The current driver at construction; held by a reference of the server's own.
    NetworkDriver* driver;

protected:
    // Back-end work.
    virtual void Flush() = 0;
    virtual NetworkEvent Service(int timeout) = 0;
    // Frees a received packet.
    virtual void Discard(NetworkEvent& event) = 0;
    // Hands a copy of the packet to every connected peer.
    virtual void QueueToAll(Bank* packet, bool reliable, bool unsequenced) = 0;
};

}  // namespace engine
