#pragma once

#include <QByteArray>

#include <QCoro/QCoroTask>

#include <optional>

namespace quelvane::ui {

/// Where the signed-in session rests between runs.
class SessionVault
{
public:
    virtual ~SessionVault() = default;

    virtual QCoro::Task<std::optional<QByteArray>> load() = 0;
    virtual QCoro::Task<void> store(QByteArray session) = 0;
    virtual QCoro::Task<void> clear() = 0;
    /// False when the session lives in memory only and ends with the process.
    virtual bool persistent() const = 0;
};

/// Keeps the session in memory only.
class MemorySessionVault : public SessionVault
{
public:
    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<void> store(QByteArray session) override;
    QCoro::Task<void> clear() override;
    bool persistent() const override { return false; }

private:
    std::optional<QByteArray> m_session;
};

/// Keeps the session in the operating system's keychain. When no keychain answers, it falls back to
/// memory for the rest of the run and says so through `persistent()`; it never writes the session
/// anywhere in the clear.
class KeychainSessionVault : public SessionVault
{
public:
    KeychainSessionVault();

    QCoro::Task<std::optional<QByteArray>> load() override;
    QCoro::Task<void> store(QByteArray session) override;
    QCoro::Task<void> clear() override;
    bool persistent() const override { return m_available; }

private:
    bool m_available = true;
    MemorySessionVault m_memory;
};

}  // namespace quelvane::ui
