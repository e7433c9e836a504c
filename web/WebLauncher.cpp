#include "app/WebPageHooks.h"
#include "web/WebService.h"
#include "web/WebToken.h"

// The program's entry calls this, so the floors below reach the web page only through the hooks.
void installWebPage() {
    WebPageHooks& hooks = WebPageHooks::installed();
    hooks.start = [](AppObjects& objects, const QString& address,
                     QString* message) -> std::unique_ptr<QObject> {
        return WebService::start(objects, address, message);
    };
    hooks.token = [](QString* token) {
        QString error;
        const std::optional<QByteArray> stored = WebToken::loadOrCreate(WebToken::standardPath(), &error);
        *token = stored ? QString::fromLatin1(*stored) : error;
        return stored.has_value();
    };
}
