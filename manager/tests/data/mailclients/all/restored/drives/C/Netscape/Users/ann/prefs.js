// Netscape User Preferences
user_pref("mail.identity.username", "Ann Example");
user_pref("mail.identity.useremail", "ann@ann.example");
user_pref("network.hosts.smtp_server", "smtp.ann.example");
user_pref("network.hosts.pop_server", "pop.ann.example");
