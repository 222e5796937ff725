#pragma once
// The member-card device: a card number in one 16-byte block of a MIFARE Classic card, through the
// encoder libraries bound into GQxusbApi and GTamrexApi.
#include "BaseMemberUnit.h"

#include <cstdint>
#include <functional>
#include <string>

class TQxusbMember : public TBaseMember {
public:
    void ShowOptions() override;
    bool Open() override;
    bool Close() override;
    bool IsReady() override;
    void Beep() override;
    bool WriteCard(const std::string& CardNo, const std::string& Extra1, const std::string& Extra2,
                   const std::string& Extra3, int32_t Channel) override;
    bool ReadCard(bool ReadFlag, std::string& CardNo, std::string& Password, std::string& ExpireDate,
                  std::string& GuestName, std::string& Score, int32_t Channel) override;

    // The status text of a library result: its low 16 bits read as a signed number.
    static std::string StatusText(int32_t result);

private:
    // Key load, halt, wake-up select and sector authentication; their results decide nothing.
    void PrepareCard();
};

// Shows the member option dialog; set by the windows at start, so the device needs no toolkit.
extern std::function<void()> GShowMemberOptionForm;
