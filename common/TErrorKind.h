#pragma once

// What kind of failure happened, set where it is detected (from libcurl's code, the server's
// reply code, errno). Hints, retries, exit codes and the window's next step switch on it;
// the text beside it is only for the person reading.
enum class TErrorKind {
    LoginRefused,        // the server refused the user name or password
    HostNotFound,        // the name does not resolve
    ConnectionRefused,   // nothing listens there, or a firewall said no
    Unreachable,         // the network is down, or no route leads to the host
    TimedOut,            // a connection or a reply did not come in time
    ConnectionLost,      // an established connection broke off
    Tls,                 // the TLS or SSH handshake failed
    Untrusted,           // the server's identity is not (or no longer) trusted
    ServerRefused,       // a permanent refusal of one request (550, 553, permission denied)
    NotFound,            // what was asked for does not exist on the server
    Transient,           // may pass on its own: the server closes for now (421, 425), data stalled
    TooManyConnections,  // the server lets no further connection of this user in now
    Protocol,            // a reply or a name the program cannot use
    AddressUnusable,     // the server's or the script's address cannot be used
    ReplyTooLong,        // the dump script's reply went past what a file name can be
    ScriptFailed,        // the dump script answered, but not with a dump
    DiskFull,            // the local disk has no room
    LocalPermission,     // the local system refused access to a file or folder
    LocalFile,           // any other local failure (a file, memory)
    NoResources,         // the computer ran out of descriptors or buffers for a connection
    Settings,            // the settings or options cannot be used
    Busy,                // another backup holds the data folder
    Cancelled,           // the user or a signal stopped the run
    Internal,            // a fault of the program itself
};
