// Netscape User Preferences
user_pref("mail.identity.username", "Bob");
user_pref("mail.identity.useremail", "bob@bob.example");
user_pref("network.hosts.pop_server", "127.0.2.21");
user_pref("network.hosts.smtp_server", "127.0.2.22");
user_pref("mail.leave_on_server", true);