// argvalues ARG...: each argument read as mexcall reads it, printed as one
// JSON list of the values mexcall would hand a module (mexcall --json's value
// form, exact bits), so that tests in other languages build the same inputs.
#include "expression.h"
#include "report.h"

#include <iostream>

int main(int argc, char **argv) {
    nlohmann::json values = nlohmann::json::array();
    for (int i = 1; i < argc; ++i) {
        try {
            values.push_back(mexcall::valueJson(mexcall::toValue(mexcall::evaluate(argv[i]))));
        } catch (const mexcall::ParseError &error) {
            std::cerr << "argvalues: argument " << i << ", column " << error.column << ": "
                      << error.what() << '\n';
            return 2;
        }
    }
    std::cout << values.dump() << '\n';
    return 0;
}
