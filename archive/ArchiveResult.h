#pragma once
// ArchiveResult<T>: what every archive call gives back, the value or the failure. A failure
// carries its kind (what the caller may do about it) and a text for the operator, which never
// holds a password.

#include <QString>
#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

// What kind of failure it is. Only ServerAway is worth waiting out (the keeper queues);
// the others need someone to act.
enum class ArchiveFault {
    Failed,          // the archive refused or could not do it (a broken file, a full disk...)
    NotFound,        // no such entry
    ServerAway,      // the server cannot be reached, or the connection broke
    Authentication,  // the server refused the user or the password
    Privilege,       // the role may not do this (no CREATE, INSERT, DELETE...)
    Tls,             // the encrypted connection asked for cannot be made
    Refused,         // the archive's address or its settings are not usable as given
};

struct ArchiveError {
    ArchiveFault fault = ArchiveFault::Failed;
    QString text;
};

template <typename T>
class [[nodiscard]] ArchiveResult {
public:
    ArchiveResult(T value) : m_state(std::in_place_index<0>, std::move(value)) {}
    ArchiveResult(ArchiveError error) : m_state(std::in_place_index<1>, std::move(error)) {}

    bool Ok() const { return m_state.index() == 0; }
    explicit operator bool() const { return Ok(); }

    // The value; asking a failure for it is a programming error and stops the program with
    // the failure's text.
    T& Value() & { return std::get<0>(Checked()); }
    const T& Value() const& { return std::get<0>(Checked()); }
    T&& Value() && { return std::get<0>(std::move(Checked())); }
    T& operator*() & { return Value(); }
    const T& operator*() const& { return Value(); }
    T* operator->() { return &Value(); }
    const T* operator->() const { return &Value(); }

    // The failure; a success has none.
    const ArchiveError& Error() const {
        static const ArchiveError kNone;
        return Ok() ? kNone : std::get<1>(m_state);
    }
    ArchiveFault Fault() const { return Error().fault; }
    const QString& ErrorText() const { return Error().text; }

private:
    std::variant<T, ArchiveError>& Checked() {
        StopUnlessOk();
        return m_state;
    }
    const std::variant<T, ArchiveError>& Checked() const {
        StopUnlessOk();
        return m_state;
    }
    void StopUnlessOk() const;

    std::variant<T, ArchiveError> m_state;
};

// A call that gives nothing back but may fail.
template <>
class [[nodiscard]] ArchiveResult<void> {
public:
    ArchiveResult() = default;
    ArchiveResult(ArchiveError error) : m_error(std::move(error)), m_ok(false) {}

    bool Ok() const { return m_ok; }
    explicit operator bool() const { return m_ok; }
    const ArchiveError& Error() const { return m_error; }
    ArchiveFault Fault() const { return m_error.fault; }
    const QString& ErrorText() const { return m_error.text; }

private:
    ArchiveError m_error;
    bool m_ok = true;
};

using ArchiveStatus = ArchiveResult<void>;

// Stops the program with the text of a failure whose value was asked for.
[[noreturn]] void StopOnArchiveFailure(const QString& text);

template <typename T>
void ArchiveResult<T>::StopUnlessOk() const {
    if (!Ok()) {
        StopOnArchiveFailure(std::get<1>(m_state).text);
    }
}

template <typename T>
struct IsArchiveResult : std::false_type {};
template <typename T>
struct IsArchiveResult<ArchiveResult<T>> : std::true_type {};

// A result equals a value when it succeeded with that value (a failure equals no value).
template <typename T, typename U>
requires(!IsArchiveResult<U>::value && std::equality_comparable_with<T, U>) bool operator==(
    const ArchiveResult<T>& result, const U& value) {
    return result.Ok() && result.Value() == value;
}
