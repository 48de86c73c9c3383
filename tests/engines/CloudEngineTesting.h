#pragma once

// What the tests of the hosted engine share: a prose request, replies of a scripted sender,
// and running a task to its end on the virtual-time executor.

#include <exception>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/SuggestionClientError.h"
#include "core/SuggestionRequest.h"
#include "foundation/Task.h"
#include "foundation/VirtualTimeExecutor.h"
#include "platform/URLRequest.h"
#include "platform/URLSession.h"

namespace quillora {
// Of support/SuggestionEngineContract.h, which is not included here: it defines the contract's
// typed suite, which a program that includes it must instantiate.
void driveEngineUntil(foundation::VirtualTimeExecutor& executor, const std::function<bool()>& done);
SuggestionRequest engineContractRequest();
}  // namespace quillora

namespace quillora::testing {

// A key that must never show in a message.
inline constexpr std::string_view kTestKey = "sk-test-4f7e9a21c03d";

inline SuggestionRequest cloudRequest()
{
    SuggestionRequest request = engineContractRequest();
    request.generation = 42;
    request.maxPredictionTokens = 12;
    request.temperature = 0.35;
    return request;
}

template <class T>
foundation::Task<T> ready(T value)
{
    co_return value;
}

inline platform::URLSessionDataResult httpReply(int status, std::string_view body)
{
    return {foundation::Bytes(body.begin(), body.end()),
            platform::URLResponse{"https://api.example.com/v1/responses", platform::HTTPURLResponse{status, {}}}};
}

// Drives the executor (timers, and work that other threads post) until the task has finished.
template <class T>
void finish(foundation::VirtualTimeExecutor& executor, const foundation::Task<T>& task)
{
    driveEngineUntil(executor, [&] { return task.isFinished(); });
    ASSERT_TRUE(task.isFinished());
}

// The SuggestionClientError a finished task failed with; a test failure for anything else.
template <class T>
std::optional<SuggestionClientError> clientError(const foundation::Task<T>& task)
{
    try {
        (void)task.value();
        ADD_FAILURE() << "the task succeeded";
    } catch (const SuggestionClientError& error) {
        EXPECT_EQ(std::string(error.message()).find(kTestKey), std::string::npos) << "the message shows the key";
        return error;
    } catch (const std::exception& error) {
        ADD_FAILURE() << "another error: " << error.what();
    }
    return std::nullopt;
}

// Whether the request authenticates with exactly `key` as the provider expects it, without
// ever printing the key.
inline ::testing::AssertionResult authenticatesWith(const platform::HTTPHeaderFields& fields, bool messagesFamily,
                                                    std::string_view key)
{
    const std::optional<std::string> authorization = platform::headerValue(fields, "Authorization");
    const std::optional<std::string> apiKey = platform::headerValue(fields, "x-api-key");
    if (messagesFamily) {
        if (authorization) {
            return ::testing::AssertionFailure() << "an Authorization header was sent";
        }
        if (apiKey != std::string(key)) {
            return ::testing::AssertionFailure() << "x-api-key is not the trimmed key";
        }
        if (platform::headerValue(fields, "anthropic-version") != "2023-06-01") {
            return ::testing::AssertionFailure() << "anthropic-version is not 2023-06-01";
        }
        return ::testing::AssertionSuccess();
    }
    if (apiKey) {
        return ::testing::AssertionFailure() << "an x-api-key header was sent";
    }
    if (authorization != "Bearer " + std::string(key)) {
        return ::testing::AssertionFailure() << "Authorization is not \"Bearer \" and the trimmed key";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace quillora::testing
