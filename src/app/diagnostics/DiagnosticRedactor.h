#pragma once

// Takes private content out of text bound for a diagnostic sink (debug lines, logs, reports,
// the status and error texts that diagnostics views show): it keeps the shape of a text
// (labels, keys, separators, counts) and puts fixed placeholders where the user's content was.
// Stateless; every function may be called from any thread and never throws. The launch
// arguments and the home folder are read from foundation::ProcessInfo::current() at each call.

#include <string>
#include <string_view>

namespace quillora::DiagnosticRedactor {

// True only when launched with both "-quillora-debug" and "-quillora-private-diagnostics".
bool isPrivateDiagnosticsEnabled();

// The text with, in this order: model file references (paths, file URLs and bare names of
// .gguf, .bin, .safetensors and .mlmodel files) summarised as by redactModelFileName, unless
// private diagnostics are on; the home folder shown as "~"; the values of sensitive keys
// (prompts, typed, clipboard and screen text, personal entries, payloads, credentials) in
// JSON, assignments and query items; the lines of private text under a label such as
// "Prompt:"; secrets (tokens, card numbers, codes); e-mail addresses, credential assignments
// and token-like runs. Each removed value becomes "<redacted>".
std::string redact(std::string_view text);

// The summary of one model file reference: "<none>" when blank; with private diagnostics
// on, its file name through redact(); otherwise "<redacted local file: N chars, .ext>" with
// N the file name's Unicode scalars and ".ext" its extension, or "no extension".
std::string redactModelFileName(std::string_view name);

// Every local path ("~/..." or under a root such as /Users, /home, /tmp or /media) becomes
// "<redacted local path>"; a path runs to the line end or a quote, "<" or ">", blanks
// included. Paths inside URLs and after drive letters stay. Not part of redact(): callers
// that show file-system texts apply it after redact().
std::string redactLocalPaths(std::string_view text);

// "<redacted private text: C chars, W words, L lines>": C Unicode scalars, W runs of
// characters that are not whitespace, L pieces between line feeds (a line feed after a
// carriage return not counted).
std::string privateTextSummary(std::string_view text);

}  // namespace quillora::DiagnosticRedactor
