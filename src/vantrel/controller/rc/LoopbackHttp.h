#pragma once

#include "controller/rc/ApiRequest.h"

#include <qcoro/qcorotask.h>

#include <chrono>

// A small HTTP/1.1 client for remote-control calls to an rclone on this machine (plain http to a loopback
// address). It runs on the calling thread and reads answers in blocks, and keeps the connections of its
// calls open for the next calls while they are idle for less than a few seconds; Qt's network access
// manager would carry each call through a thread of its own and read the status line and headers a byte
// per system call, which costs more than the answers of a job's polling are worth. Behaves as
// ApiRequest::send: only the wait for the status line and headers is limited, failures on the way come
// back as unanswered responses with the socket's error text, and a call whose caller goes away closes its
// connection.
namespace LoopbackHttp {

// Whether the call can go this way: plain http to 127.0.0.0/8, ::1 or "localhost", a clean path (no empty
// segment). A call with a body sink gets the body of a 200 answer in pieces as they arrive, and the
// connection holds little of it at a time: the rest waits in the server.
bool handles(const ApiCall &call);

QCoro::Task<ApiResponse> send(ApiCall call);

// Seen by tests: the idle connections kept on the calling thread for reuse, which no answer tells; and how
// long a connection is kept idle after its call before it is closed (ten seconds unless set), short enough
// for a case to see it closed.
int idleConnections();
void setIdleLifetime(std::chrono::milliseconds lifetime);

} // namespace LoopbackHttp
