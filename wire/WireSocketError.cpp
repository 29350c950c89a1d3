/*
 * Builds socket error texts and throws them as Error. Each text is looked up while the thread is
 * switched to the C locale, then wrapped with its code and API name. Codes arrive as arguments, so
 * the locale calls can't overwrite them as they could errno.
 */
#include "wire/WireSocketError.h"

#include <locale.h>
#include <netdb.h>

#include <cstring>

#include "util/Error.h"

namespace kodrun::wire {

namespace {

// Switches the calling thread to the C locale for as long as it lives, so that strerror
// and gai_strerror give their untranslated texts.
class CLocaleScope {
  public:
    CLocaleScope() {
        // On failure c_ is zero and the thread keeps its current locale, so the text may come out
        // translated.
        c_ = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
        if (c_ != static_cast<locale_t>(0)) {
            previous_ = uselocale(c_);
        }
    }
    ~CLocaleScope() {
        if (c_ != static_cast<locale_t>(0)) {
            // The thread must stop using c_ before it is freed.
            uselocale(previous_);
            freelocale(c_);
        }
    }
    CLocaleScope(const CLocaleScope&) = delete;
    CLocaleScope& operator=(const CLocaleScope&) = delete;

  private:
    locale_t c_ = static_cast<locale_t>(0);
    locale_t previous_ = static_cast<locale_t>(0);
};

std::string Format(const std::string& text, int code, const char* api) {
    return "Windows socket error: " + text + " (" + std::to_string(code) + "), on API '" + api +
           "'";
}

}  // namespace

std::string SocketErrorText(int errnoCode, const char* api) {
    CLocaleScope c;
    return Format(std::strerror(errnoCode), errnoCode, api);
}

std::string LookupErrorText(int eaiCode, int savedErrno, const char* api) {
    // EAI_SYSTEM only says that the cause is in errno, so text and code both come from savedErrno.
    if (eaiCode == EAI_SYSTEM) {
        return SocketErrorText(savedErrno, api);
    }
    CLocaleScope c;
    return Format(gai_strerror(eaiCode), eaiCode, api);
}

void RaiseSocketError(int errnoCode, const char* api) {
    throw Error(SocketErrorText(errnoCode, api));
}

}  // namespace kodrun::wire
