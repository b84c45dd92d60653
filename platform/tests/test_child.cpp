// Helper program the platform tests start: each argument is one action, done in order.
//   exit:N  out:TEXT  err:TEXT  cwd  env:NAME  sleep:MS
//   instance:FOLDER:NAME   take the single-instance lock NAME in FOLDER; exit 0 when this is the
//                          first instance, 10 when another one runs (its message is sent)
//   listen:FOLDER:NAME:MS  open the message socket, accept NAME, print "ready", then print each
//                          message received within MS milliseconds and exit 0
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>

#include "platform/app_messages.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto colon = a.find(':');
        const std::string verb = a.substr(0, colon);
        const std::string rest = colon == std::string::npos ? "" : a.substr(colon + 1);
        if (verb == "exit") return std::atoi(rest.c_str());
        if (verb == "out") std::cout << rest << std::endl;
        if (verb == "err") std::cerr << rest << std::endl;
        if (verb == "cwd") std::cout << std::filesystem::current_path().string() << std::endl;
        if (verb == "env") {
            const char* v = std::getenv(rest.c_str());
            std::cout << (v ? v : "(unset)") << std::endl;
        }
        if (verb == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(rest.c_str())));
        if (verb == "instance") {
            const auto c2 = rest.find(':');
            varnok::AppMessages messages(rest.substr(0, c2));
            if (!messages.open()) {
                std::cerr << messages.last_error() << std::endl;
                return 20;
            }
            return messages.another_instance_running(rest.substr(c2 + 1)) ? 10 : 0;
        }
        if (verb == "listen") {
            const auto c2 = rest.find(':');
            const auto c3 = rest.find(':', c2 + 1);
            varnok::AppMessages messages(rest.substr(0, c2));
            messages.register_message(rest.substr(c2 + 1, c3 - c2 - 1));
            if (!messages.open()) return 20;
            std::cout << "ready" << std::endl;
            const auto end = std::chrono::steady_clock::now() +
                             std::chrono::milliseconds(std::atoi(rest.substr(c3 + 1).c_str()));
            while (std::chrono::steady_clock::now() < end) {
                messages.poll([](const std::string& m) { std::cout << m << std::endl; });
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return 0;
        }
    }
    return 0;
}
