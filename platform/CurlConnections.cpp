/*
 * Keeps a pool of reusable libcurl easy handles that all use one share handle for the DNS cache
 * and TLS sessions. Borrow hands out an idle handle or creates a new one attached to the share. A
 * Lease returns its handle through GiveBack when it is destroyed, if the handle is marked
 * reusable. GiveBack clears the handle's cookies and options and keeps at most MaxIdleHandles of
 * them. The share's lock callbacks take one mutex for each kind of shared data.
 */
#include "platform/CurlConnections.h"

#include <utility>

#include "platform/Exception.h"

namespace {

void Require(bool ok, const char* what) {
  if (!ok) throw EHttpTransportError(std::string("The HTTP library could not be set up: ") + what);
}

}  // namespace

CurlConnections& CurlConnections::Instance() {
  // The instance is created on the heap and never deleted, so it lasts until the process ends and
  // its destructor never runs.
  static CurlConnections& instance = *new CurlConnections();
  return instance;
}

CurlConnections::GlobalInit::GlobalInit() {
  // curl_global_init must come before any other curl call; a failure raises EHttpTransportError.
  Require(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK, "initialisation failed");
}

CurlConnections::GlobalInit::~GlobalInit() { curl_global_cleanup(); }

CurlConnections::CurlConnections() {
  FIdle.reserve(MaxIdleHandles);  // so that giving a handle back never allocates
  FShare.reset(curl_share_init());
  Require(FShare != nullptr, "no share handle");
  CURLSH* share = FShare.get();
  // The user data `this` comes back to the static callbacks as `self`, which lets them reach this
  // object's mutexes.
  Require(curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &CurlConnections::LockShare) == CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &CurlConnections::UnlockShare) ==
                  CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_USERDATA, this) == CURLSHE_OK,
          "share locks");
  // Handles on different threads read and write the shared DNS and TLS session data, which is why
  // the lock callbacks are installed first.
  Require(curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK,
          "shared data");
}

CurlConnections::Lease::~Lease() {
  // A handle that is not reusable, or that has been moved out, is closed along with the lease
  // instead of being pooled.
  if (FHandle && FReusable) FOwner->GiveBack(std::move(FHandle));
}

CurlConnections::Lease CurlConnections::Borrow() {
  {
    std::lock_guard lock(FIdleMutex);
    // The mutex is held only while a handle is taken from the pool; creating a new handle happens
    // after it is released.
    if (!FIdle.empty()) {
      CurlEasy handle = std::move(FIdle.back());
      FIdle.pop_back();
      return Lease(*this, std::move(handle));
    }
  }
  CurlEasy handle(curl_easy_init());
  if (!handle) throw EHttpTransportError("The HTTP client could not be created");
  // Kept by the handle through curl_easy_reset.
  if (curl_easy_setopt(handle.get(), CURLOPT_SHARE, FShare.get()) != CURLE_OK)
    throw EHttpTransportError("The HTTP client could not be created");
  return Lease(*this, std::move(handle));
}

void CurlConnections::GiveBack(CurlEasy handle) noexcept {
  // Nothing of one request reaches the next: no option (nor pointer into the finished
  // request), and no cookie, since each request starts without any.
  curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, "ALL");
  curl_easy_reset(handle.get());
  std::lock_guard lock(FIdleMutex);
  // Beyond the limit the handle is closed, with its connections, when this returns.
  if (FIdle.size() < MaxIdleHandles) FIdle.push_back(std::move(handle));
}

std::mutex* CurlConnections::ShareLock(curl_lock_data data) {
  const auto index = static_cast<std::size_t>(data);
  // A data kind past the end of FShareLocks yields nullptr, and the callbacks then lock nothing
  // for it.
  return index < FShareLocks.size() ? &FShareLocks[index] : nullptr;
}

void CurlConnections::LockShare(CURL*, curl_lock_data data, curl_lock_access, void* self) {
  // The access kind is ignored, so shared and exclusive requests take the same mutex; curl pairs
  // each lock with an unlock for the same kind.
  if (std::mutex* lock = static_cast<CurlConnections*>(self)->ShareLock(data)) lock->lock();
}

void CurlConnections::UnlockShare(CURL*, curl_lock_data data, void* self) {
  if (std::mutex* lock = static_cast<CurlConnections*>(self)->ShareLock(data)) lock->unlock();
}
