// libmat.so: every module names it as needed, none calls into it.
