#pragma once
// The client's connection to the application server over TCP (`SocketConnection1`). It
// holds the host ("name", "name:port" or "[v6-address]:port", port 211 by default), the
// identifier and name of the server object to create, and, while connected, the socket and
// the server object. Connecting and every records request block the caller until they have
// succeeded or failed; waiting is done with poll(), never by spinning.
//
// Errors are raised as kodrun::Error with the text the user sees:
//   "Windows socket error: <system text> (<code>), on API '<call>'" for lookup, connect and
//   socket failures (the call is 'connect' for the host lookup too);
//   the server's own error text, as it comes (cut at 4 KB);
//   "Error reading from socket" when the server drops the connection; the connection is
//   then disconnected by itself and every attached provider client drops its link.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/AppServerLink.h"

namespace kodrun {

class SocketConnection : public AppServerLink {
  public:
    SocketConnection();
    // Closes the socket without notifying anyone (the owner goes away with its sets).
    ~SocketConnection() override;
    SocketConnection(const SocketConnection&) = delete;
    SocketConnection& operator=(const SocketConnection&) = delete;

    // Host; used as it is given (not trimmed). Takes effect at the next connect.
    void setHost(std::string host) override;
    const std::string& host() const override;
    // ServerGUID, "{B1AEC503-21E4-11D7-8222-0080AD91448C}" by default.
    void setServerGUID(std::string guid);
    const std::string& serverGUID() const;
    // ServerName, "Vizivozez.SRV" by default; sent only when the identifier is empty.
    void setServerName(std::string name);
    const std::string& serverName() const;

    // True exactly while a server object is held; no network traffic.
    bool connected() const override;
    // Looks the host up (first address), opens TCP, has the server object created. Nothing
    // when already connected. On failure nothing is held and the error is raised.
    void connect() override;
    // Every attached provider client drops its link (and is attached no more), the server
    // object is released and the socket closed. Nothing when not connected.
    void disconnect() override;

    // One records request. Connects first when not connected. Returns the packet's bytes in
    // the record-set file format; the caller decodes it (which checks its checksum).
    std::string getRecords(const RecordsRequest& request) override;

    void attach(ProviderClient* client) override;
    void detach(ProviderClient* client) override;

    // While connected and idle: the socket, for a notifier that watches it; -1 otherwise.
    int socketDescriptor() const;
    // When the socket has become readable while idle, the server has dropped the connection
    // (it sends nothing unasked): disconnects as above and raises "Error reading from
    // socket". Does nothing when the peer is still there or when not connected.
    void checkPeer();

    // Time-outs in milliseconds: connecting (20 s) and a reply that sends no byte (60 s).
    // A test seam; the program keeps the defaults.
    void setTimeouts(int connectMs, int replyMs);

  private:
    struct FrameHead;
    void handshake();
    void dropConnection();  // notifies the provider clients, releases the object, closes
    void closeSocket();
    void sendAll(const std::string& bytes);
    void receiveExact(char* data, std::size_t size);
    FrameHead receiveHead();
    std::string receivePayload(const FrameHead& head);
    std::string receivePacket(const std::string& beginPayload);

    std::string host_;
    std::string serverGuid_;
    std::string serverName_;
    int fd_ = -1;
    bool connected_ = false;
    int connectTimeoutMs_;
    int replyTimeoutMs_;
    std::vector<ProviderClient*> clients_;
};

}  // namespace kodrun
