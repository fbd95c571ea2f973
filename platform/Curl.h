#pragma once

// The platform's libcurl handles: made once the library is initialised, cleaned up by their
// owner, and set up for a request over verified TLS the same way wherever one is made.

#include <QByteArray>

#include <curl/curl.h>

#include <memory>

namespace vornex {

struct CurlCleanup {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using CurlHandle = std::unique_ptr<CURL, CurlCleanup>;

// A new easy handle (null when libcurl cannot make one); initialises libcurl the first time.
CurlHandle NewCurlHandle();

// Only https, the certificate and the host name always verified, with the given time-outs;
// `caFile` not empty: only that file's authorities are trusted (the system's folder is not
// read). `url` and `caFile` must outlive the request.
void SetVerifiedHttps(CURL *handle, const QByteArray &url, const QByteArray &caFile,
                      int connectTimeoutSeconds, int totalTimeoutSeconds);

} // namespace vornex
