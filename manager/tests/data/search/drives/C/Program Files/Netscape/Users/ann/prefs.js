user_pref("mail.pop_name", "ann");
