#include "platform/Pasteboard.h"

#include "foundation/Utf8.h"

namespace quillora::platform {

std::optional<std::string> Pasteboard::stringForType(std::string_view type) const
{
    for (const PasteboardItem& item : items()) {
        if (const auto found = item.find(type); found != item.end()) {
            return foundation::text::decodeUtf8(found->second);
        }
    }
    return std::nullopt;
}

Pasteboard::~Pasteboard()
{
    *alive_ = false;
    if (loanRestore_) {
        loanRestore_->cancel();
    }
}

bool Pasteboard::lendForPaste(std::string_view text)
{
    // While a restore is pending the pasteboard holds the program's last text; the user's own
    // contents are the ones kept then.
    if (!lending_) {
        borrowed_ = items();
        lending_ = true;
    }
    if (!clearContents() || !setString(text, plainTextType)) {
        returnLoan();
        return false;
    }
    const int64_t written = changeCount();
    if (loanRestore_) {
        loanRestore_->cancel();
    }
    loanRestore_ = foundation::MainExecutor::current().runAfter(pasteRestoreSeconds, [this, alive = alive_, written] {
        if (!*alive) {
            return;
        }
        loanRestore_.reset();
        // Someone who wrote to the pasteboard since keeps what they wrote.
        if (changeCount() == written) {
            returnLoan();
        }
        borrowed_.clear();
        lending_ = false;
    });
    return true;
}

void Pasteboard::returnLoan()
{
    if (!lending_) {
        return;
    }
    lending_ = false;
    if (loanRestore_) {
        loanRestore_->cancel();
        loanRestore_.reset();
    }
    // An empty list is put back as an empty pasteboard.
    clearContents();
    if (!borrowed_.empty()) {
        writeItems(borrowed_);
    }
    borrowed_.clear();
}

}  // namespace quillora::platform
