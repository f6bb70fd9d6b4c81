#pragma once

// The local account that the system daemons among the test peers (vsftpd, sshd) serve;
// their scripts make it when missing and set this password.
struct TTestUser {
    static constexpr const char* Name = "murno-test";
    static constexpr const char* Password = "pw-Secure-7391";
};
