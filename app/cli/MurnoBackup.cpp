#include <iostream>
#include <string>
#include <vector>

#include "TCommandLine.h"

int main(int argc, char* argv[]) {
    return TCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                        std::cerr)
        .Run();
}
