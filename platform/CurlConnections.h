#pragma once
// What the HTTP requests of this process share on libcurl, so that a run of requests
// talks to a server over one kept connection instead of paying for a new TCP and TLS
// handshake and a freshly loaded CA bundle each time:
// - idle easy handles. Each keeps its live connections and its cached CA store; a request
//   borrows one for its transfer and gives it back only when the transfer succeeded, so a
//   connection that failed or timed out is never used again;
// - one share handle for the DNS cache and the TLS sessions, locked with one mutex per kind
//   of data, so that a connection opened alongside another resumes its TLS session.
// The connection cache itself travels with its easy handle rather than living in the share
// handle: libcurl (7.88) does not support sharing connections between threads that run
// transfers at the same time, and a batch and a chat may do just that.
//
// Only the HTTP client uses this; it includes libcurl's header.

#include <curl/curl.h>

#include <array>
#include <memory>
#include <mutex>
#include <vector>

struct CurlEasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;

class CurlConnections {
 public:
  // An easy handle lent to one transfer. It goes back to the idle handles when the lease
  // ends only if MarkReusable was called; otherwise it is closed with its connections.
  class Lease {
   public:
    Lease(CurlConnections& owner, CurlEasy handle) : FOwner(&owner), FHandle(std::move(handle)) {}
    Lease(Lease&&) = default;
    Lease& operator=(Lease&&) = delete;
    Lease(const Lease&) = delete;
    ~Lease();

    CURL* Get() const { return FHandle.get(); }
    void MarkReusable() { FReusable = true; }

   private:
    CurlConnections* FOwner;
    CurlEasy FHandle;
    bool FReusable = false;
  };

  // More idle handles than this are closed when they come back: enough for a batch and
  // a chat at the same time, with room to spare.
  static constexpr std::size_t MaxIdleHandles = 4;

  // The one instance of the process, made on first use. It is never destroyed: a detached
  // worker may still be inside a transfer while the program exits.
  static CurlConnections& Instance();

  CurlConnections();
  CurlConnections(const CurlConnections&) = delete;
  CurlConnections& operator=(const CurlConnections&) = delete;

  // An idle handle with its connections, or a new one. Every option of a lent handle is
  // at its default; the caller sets what the transfer needs.
  Lease Borrow();

 private:
  // libcurl's global state, set up before and torn down after everything else here.
  struct GlobalInit {
    GlobalInit();
    ~GlobalInit();
    GlobalInit(const GlobalInit&) = delete;
    GlobalInit& operator=(const GlobalInit&) = delete;
  };
  struct ShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
  };

  void GiveBack(CurlEasy handle) noexcept;
  std::mutex* ShareLock(curl_lock_data data);
  static void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* self);
  static void UnlockShare(CURL*, curl_lock_data data, void* self);

  GlobalInit FGlobal;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> FShareLocks;
  std::unique_ptr<CURLSH, ShareDeleter> FShare;
  std::mutex FIdleMutex;
  std::vector<CurlEasy> FIdle;  // the most recently used last; destroyed before the share
};
