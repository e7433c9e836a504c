"use strict";
document.getElementById("login-form").addEventListener("submit", async (event) => {
  event.preventDefault();
  const answer = await fetch("/login", {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ token: document.getElementById("token").value }),
  });
  if (answer.ok) {
    location.href = "/";
    return;
  }
  const error = await answer.json().catch(() => ({ error: answer.statusText }));
  document.getElementById("login-error").textContent = error.error;
});
