#include "network/Server.h"

#include "core/Bank.h"
#include "core/String.h"
#include "core/System.h"
#include "network/Message.h"
#include "network/NetworkDriver.h"
#include "network/Peer.h"

namespace engine {

Server* Server::Create(int port) {
    // Cut to a 16-bit port, a number past the range would name another port, or any free one.
    if (port < 0 || port > 0xFFFF) return nullptr;
    return NetworkDriver::GetCurrent()->CreateServer(port);
}

// The server makes a peer through its driver for each connection, and a script may release the
// driver it came from.
Server::Server() : driver(NetworkDriver::GetCurrent()) { driver->AddRef(); }

Server::~Server() { driver->Release(); }

Message* Server::Update(int timeout) {
    NetworkEvent event = Service(timeout);
    switch (event.type) {
        case NetworkEvent::Connect: {
            Peer* peer = driver->CreatePeer();
            peer->Attach(event.link);
            return new Message(Message::Connected, peer, nullptr);
        }
        case NetworkEvent::Disconnect: {
            System::Print("Disconnected...");
            Peer* peer = event.peer;
            if (!peer) return nullptr;
            // The library reuses the record for later connections: the peer lets go of it, so
            // deleting the peer cannot end someone else's connection.
            peer->Detach();
            return new Message(Message::Disconnected, peer, nullptr);
        }
        case NetworkEvent::Receive: {
            if (!event.packet) {
                System::Print("Empty packet received?");
                return nullptr;
            }
            Message* message = Message::Read(event.bytes, event.length);
            Discard(event);
            // A forged notice would come without a peer while its sender stays connected.
            if (message && Message::IsNotice(message->id)) {
                System::Print("Notice id received in a packet?");
                delete message;
                return nullptr;
            }
            return message;
        }
        default:
            return nullptr;
    }
}

void Server::Disconnect(Peer* peer, bool force) {
    Flush();
    if (!peer) return;
    // No notice follows a connection that ended at once, so the peer lets go of the library's
    // record.
    if (peer->Close(force)) peer->Detach();
}

bool Server::Send(Peer* peer, int id, const std::string& text, int channel, int flags) {
    if (!Message::TextFits(text)) return false;
    Bank* payload = Message::TextPayload(text);
    bool sent = Send(peer, id, payload, channel, flags);
    if (payload) payload->Release();
    return sent;
}

bool Server::Send(Peer* peer, int id, Bank* data, int channel, int flags) {
    if (!peer) return false;
    Bank* packet = Message::Pack(id, data);
    if (!packet) return false;
    System::Print("data size: " + String::FromNumber(packet->GetSize()));
    bool sent = peer->Queue(packet, (flags & Reliable) != 0, (flags & Sequenced) == 0);
    packet->Release();
    return sent;
}

bool Server::Broadcast(int id, Bank* data, int channel, int flags) {
    Bank* packet = Message::Pack(id, data);
    if (!packet) return true;
    QueueToAll(packet, (flags & Reliable) != 0, (flags & Sequenced) == 0);
    packet->Release();
    return true;
}

bool Server::Broadcast(int id, const std::string& text, int channel, int flags) {
    if (!Message::TextFits(text)) return true;
    Bank* payload = Message::TextPayload(text);
    Broadcast(id, payload, channel, flags);
    if (payload) payload->Release();
    return true;
}

}  // namespace engine
