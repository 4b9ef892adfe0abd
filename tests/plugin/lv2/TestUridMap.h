#pragma once

#include <lv2/urid/urid.h>

#include <map>
#include <string>

/** A host's URID map for tests of the LV2 code: each new URI gets the next number. */
class TestUridMap
{
public:
    LV2_URID operator() (const char* uri) { return ids.emplace (uri, static_cast<LV2_URID> (ids.size() + 1)).first->second; }

    const LV2_URID_Map& feature() const { return map; }

private:
    std::map<std::string, LV2_URID> ids;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle self, const char* uri) { return (*static_cast<TestUridMap*> (self)) (uri); } };
};
