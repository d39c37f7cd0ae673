#pragma once

#include <climits>
#include <cstddef>
#include <string>

namespace engine {

class Bank;
class Peer;

// A received packet, or a local notice that a connection was made or lost. On the wire a
// message is one packet: a signed 32-bit little-endian id, then the payload.
class Message {
public:
    // Local notices, never sent.
    static constexpr int Connected = -1;
    static constexpr int Disconnected = -2;
    static constexpr int HeaderSize = 4;
    // The most payload bytes that fit one bank with the id.
    static constexpr int MaxPayload = INT_MAX - HeaderSize;

    // Takes ownership of the bank.
    Message(int id, Peer* peer, Bank* data);
    // Deletes the data, never the peer.
    virtual ~Message();

    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;

    // The packet bytes of a message: the id, then the payload's bytes when there is one.
    // NULL when the payload is bigger than MaxPayload.
    static Bank* Pack(int id, Bank* payload);
    // False for a text whose payload would be bigger than MaxPayload.
    static bool TextFits(const std::string& text);
    // A text payload: its bytes and one NUL; NULL for an empty text, which sends the bare id.
    // The text must fit.
    static Bank* TextPayload(const std::string& text);
    // The message a packet carries, without a peer; NULL when it is too short to hold an id.
    static Message* Read(const unsigned char* bytes, std::size_t length);
    // True for the ids of the local notices, which a received packet never may carry.
    static bool IsNotice(int id);

    int id;
    // The peer that came or went; NULL for received packets and the client's lost connection.
    Peer* peer;
    // NULL for a bare id and for local notices.
    Bank* data;
};

}  // namespace engine
