#pragma once

// Takes private content out of text bound for a diagnostic sink (debug lines, logs, reports).
// Stateless; every function may be called from any thread and never throws.
//
// redact() so far removes model file references and the home folder; texts that may hold
// typed or pasted content, key/value pairs or secrets must not be sent to a sink through it
// until it also covers those.

#include <string>
#include <string_view>

namespace quillora::DiagnosticRedactor {

// True only when launched with both "-quillora-debug" and "-quillora-private-diagnostics".
bool isPrivateDiagnosticsEnabled();

// The text with model file references (paths, file URLs and bare names of .gguf, .bin,
// .safetensors and .mlmodel files) summarised as by redactModelFileName, unless private
// diagnostics are on, and the home folder shown as "~".
std::string redact(std::string_view text);

// The summary of one model file reference: "<none>" when blank; with private diagnostics
// on, its file name through redact(); otherwise "<redacted local file: N chars, .ext>" with
// N the file name's Unicode scalars and ".ext" its extension, or "no extension".
std::string redactModelFileName(std::string_view name);

}  // namespace quillora::DiagnosticRedactor
