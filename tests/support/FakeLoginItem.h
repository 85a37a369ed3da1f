#pragma once

#include "platform/LoginItem.h"

#include <optional>

// A login item in memory. `failWith` makes the next changes fail with that text;
// `statusAfterRegister` lets a registration end in another status (such as waiting
// for the user's approval).
class FakeLoginItem final : public LoginItem
{
public:
    Status current = Status::notRegistered;
    std::optional<QString> failWith;
    Status statusAfterRegister = Status::enabled;
    int registerCalls = 0;
    int unregisterCalls = 0;

    Status status() const override { return current; }
    void registerItem() override
    {
        ++registerCalls;
        if (failWith)
            throw LoginItemError(*failWith);
        current = statusAfterRegister;
    }
    void unregisterItem() override
    {
        ++unregisterCalls;
        if (failWith)
            throw LoginItemError(*failWith);
        current = Status::notRegistered;
    }
};
