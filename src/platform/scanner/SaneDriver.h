#pragma once
// The scanner driver over SANE, the interface every Linux scanner backend speaks.
// SANE keeps process-wide state between init() and exit(): one SaneDriver at a time.

#include "ScannerDriver.h"

namespace telvaris {

class SaneDriver : public ScannerDriver {
public:
    SaneDriver() = default;
    ~SaneDriver() override;
    SaneDriver(const SaneDriver&) = delete;
    SaneDriver& operator=(const SaneDriver&) = delete;

    ScannerResult init() override;
    void exit() override;
    ScannerResult devices(QList<ScannerDevice>* found) override;
    ScannerResult open(const QString& name) override;
    void close() override;
    ScannerChoices choices() override;
    ScannerResult apply(const ScanSettings& settings) override;
    ScannerResult parameters(ScanFrame* frame) override;
    ScannerResult start(ScanFrame* frame) override;
    ScannerResult read(unsigned char* buffer, int maxLength, int* length) override;
    void cancel() override;

private:
    int optionIndex(const char* name) const;
    bool setOption(int index, const QString& text, int number);

    void* m_handle = nullptr;
    bool m_initialised = false;
};

} // namespace telvaris
