// Netscape User Preferences
user_pref("mail.identity.username", "Bob");
user_pref("mail.identity.useremail", "bob@bob.example");
user_pref("network.hosts.pop_server", "pop.bob.example");
user_pref("network.hosts.smtp_server", "smtp.bob.example");
user_pref("mail.leave_on_server", true);