#include "json_reader.h"

#include <cstdlib>
#include <stdexcept>

namespace {

class TReader {
public:
    explicit TReader(std::string_view aText) : fText(aText) {}

    TJson Document() {
        TJson value = Value();
        Space();
        if (fAt != fText.size()) Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& aWhat) const {
        throw std::runtime_error("JSON: " + aWhat + " at " + std::to_string(fAt) + " in " + std::string(fText));
    }
    void Space() {
        while (fAt < fText.size() &&
               (fText[fAt] == ' ' || fText[fAt] == '\t' || fText[fAt] == '\n' || fText[fAt] == '\r'))
            ++fAt;
    }
    bool Take(char aChar) {
        Space();
        if (fAt < fText.size() && fText[fAt] == aChar) {
            ++fAt;
            return true;
        }
        return false;
    }
    void Expect(char aChar) {
        if (!Take(aChar)) Fail(std::string("no '") + aChar + "'");
    }
    bool Word(std::string_view aWord) {
        if (fText.substr(fAt, aWord.size()) != aWord) return false;
        fAt += aWord.size();
        return true;
    }

    TJson Value() {
        Space();
        if (fAt >= fText.size()) Fail("no value");
        TJson value;
        const char c = fText[fAt];
        if (c == '{') {
            ++fAt;
            value.fKind = TJson::jObject;
            if (Take('}')) return value;
            do {
                Space();
                const std::string key = String();
                Expect(':');
                if (!value.fObject.emplace(key, Value()).second) Fail("the key " + key + " twice");
            } while (Take(','));
            Expect('}');
        } else if (c == '[') {
            ++fAt;
            value.fKind = TJson::jArray;
            if (Take(']')) return value;
            do value.fArray.push_back(Value());
            while (Take(','));
            Expect(']');
        } else if (c == '"') {
            value.fKind = TJson::jString;
            value.fString = String();
        } else if (Word("true") || Word("false")) {
            value.fKind = TJson::jBool;
            value.fBool = fText[fAt - 1] == 'e' && fText[fAt - 2] == 'u';
        } else if (Word("null")) {
            value.fKind = TJson::jNull;
        } else {
            value.fKind = TJson::jNumber;
            const std::size_t start = fAt;
            while (fAt < fText.size() && std::string_view("+-0123456789.eE").find(fText[fAt]) != std::string_view::npos)
                ++fAt;
            const std::string number(fText.substr(start, fAt - start));
            char* end = nullptr;
            value.fNumber = std::strtod(number.c_str(), &end);
            if (number.empty() || end != number.c_str() + number.size()) Fail("no number");
        }
        return value;
    }

    std::string String() {
        if (fAt >= fText.size() || fText[fAt] != '"') Fail("no string");
        ++fAt;
        std::string text;
        while (fAt < fText.size() && fText[fAt] != '"') {
            const char c = fText[fAt++];
            if (static_cast<unsigned char>(c) < 0x20) Fail("a control character in a string");
            if (c != '\\') {
                text += c;
                continue;
            }
            if (fAt >= fText.size()) Fail("an escape cut short");
            const char e = fText[fAt++];
            switch (e) {
            case '"':
            case '\\':
            case '/': text += e; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            case 'u': {
                if (fAt + 4 > fText.size()) Fail("a \\u cut short");
                const unsigned code = std::stoul(std::string(fText.substr(fAt, 4)), nullptr, 16);
                fAt += 4;
                // The basic plane is enough for what is read here.
                if (code < 0x80) {
                    text += static_cast<char>(code);
                } else if (code < 0x800) {
                    text += static_cast<char>(0xC0 | (code >> 6));
                    text += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    text += static_cast<char>(0xE0 | (code >> 12));
                    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    text += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default: Fail("an unknown escape");
            }
        }
        if (fAt >= fText.size()) Fail("a string without its end");
        ++fAt;
        return text;
    }

    std::string_view fText;
    std::size_t fAt = 0;
};

}  // namespace

TJson ParseJson(std::string_view aText) { return TReader(aText).Document(); }
