"""The code behind lab/master.cfg: the lab description, the master's files,
the host and lab builds, their master-side steps and the lab summary."""
