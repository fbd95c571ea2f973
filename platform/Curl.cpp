/*
 * Makes libcurl easy handles and restricts them to verified https with time limits; a handle comes
 * from NewCurlHandle first and is then given to SetVerifiedHttps.
 */
#include "Curl.h"

#include <mutex>

namespace vornex {

CurlHandle NewCurlHandle() {
    static std::once_flag once;
    // Threads that arrive during the first call wait here until the library is initialised.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlHandle(curl_easy_init());
}

void SetVerifiedHttps(CURL *handle, const QByteArray &url, const QByteArray &caFile,
                      int connectTimeoutSeconds, int totalTimeoutSeconds) {
    curl_easy_setopt(handle, CURLOPT_URL, url.constData());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals for its time-outs, which matters in a program with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, long(connectTimeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, long(totalTimeoutSeconds));
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.constData());
        // Only the configured file: the built-in folder would trust every public CA as well.
        curl_easy_setopt(handle, CURLOPT_CAPATH, nullptr);
    }
}

} // namespace vornex
