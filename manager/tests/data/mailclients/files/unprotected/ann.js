// Netscape User Preferences
// This is a generated file!
user_pref("browser.startup.homepage", "http://home.example/");
user_pref("mail.identity.username", "Ann Example");
user_pref("mail.identity.useremail", "ann@ann.example");
user_pref("mail.identity.reply_to", "reply@ann.example");
user_pref("network.hosts.smtp_server", "smtp.ann.example");
user_pref("network.hosts.pop_server", "pop.ann.example");
user_pref("network.hosts.imap_servers", "imap.x");
user_pref("mail.imap_sentmail_path", "IMAP://imap.x")
user_pref("mail.imap.server.imap.x.userName", "ann");
user_pref("mail.imap.server.imap.x.namespace.personal", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx");
user_pref("mail.imap.server.imap.xy.userName", "other");
user_pref("mail.imap.root_dir", "/home/ann/imap");
