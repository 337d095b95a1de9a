#pragma once
// Errors as values: what the table engine and its SQLite wrapper hand back instead of
// throwing. Plain values; any thread.

#include <QString>

#include <optional>
#include <utility>

namespace telvaris {

class Status {
public:
    enum class Code {
        Ok,
        NotFound,      // no such row, column or file
        Rejected,      // a hook refused the change
        InvalidState,  // e.g. the table is closed
        IoError,
        DiskFull,
        ReadOnly,
        Busy,
        NotADatabase,  // the file is not an SQLite database at all
        ForeignFile,   // an SQLite database, but not one of our tables
        Corrupt,       // ours, but damaged or cut short
        NewerLayout,   // written by a newer version of the program
        Failed,        // anything else
    };

    Status() = default;
    static Status ok() { return {}; }
    static Status error(Code code, QString message)
    {
        Status status;
        status.m_code = code == Code::Ok ? Code::Failed : code;
        status.m_message = std::move(message);
        return status;
    }

    bool isOk() const { return m_code == Code::Ok; }
    explicit operator bool() const { return isOk(); }
    Code code() const { return m_code; }
    // An English sentence for logs and for the catalogue's own messages; empty when ok.
    const QString& message() const { return m_message; }

private:
    Code m_code = Code::Ok;
    QString m_message;
};

// A value or the Status that explains why there is none.
template <class T>
class Result {
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(Status error) : m_status(std::move(error))
    {
        if (m_status.isOk())
            m_status = Status::error(Status::Code::Failed, QStringLiteral("No value"));
    }

    bool isOk() const { return m_value.has_value(); }
    explicit operator bool() const { return isOk(); }
    const Status& status() const { return m_status; }

    T& value() { return *m_value; }
    const T& value() const { return *m_value; }
    T* operator->() { return &*m_value; }
    const T* operator->() const { return &*m_value; }
    T& operator*() { return *m_value; }
    const T& operator*() const { return *m_value; }

private:
    std::optional<T> m_value;
    Status m_status;
};

} // namespace telvaris
