// A small JSON reader for the tests that check what tarvel-cli publishes:
// the whole grammar, numbers as doubles, objects as ordered maps.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

struct TJson {
    enum TKind { jNull, jBool, jNumber, jString, jArray, jObject };
    TKind fKind = jNull;
    bool fBool = false;
    double fNumber = 0.0;
    std::string fString;
    std::vector<TJson> fArray;
    std::map<std::string, TJson> fObject;

    bool Has(const std::string& aKey) const { return fKind == jObject && fObject.count(aKey) > 0; }
    // The member aKey of an object; throws std::out_of_range without it.
    const TJson& operator[](const std::string& aKey) const { return fObject.at(aKey); }
};

// Parses one JSON value that is all of aText (white space around it aside);
// throws std::runtime_error saying where it is wrong.
TJson ParseJson(std::string_view aText);
