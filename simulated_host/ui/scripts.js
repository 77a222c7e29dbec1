// The strategy form: each strategy's own fields show, and become required, only while that
// strategy is chosen.

function toggleQuadrelOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var quadrelOptions = document.getElementById('quadrel_container');
    var quadrelSelect = document.getElementById('option_menu_quadrel');

    strategyDropdown.addEventListener('change', function() {
        if (this.value === 'Quadrel') {
            quadrelOptions.classList.remove('hidden');
            quadrelSelect.setAttribute('required', 'required');
        } else {
            quadrelOptions.classList.add('hidden');
            quadrelSelect.removeAttribute('required');
            quadrelSelect.selectedIndex = 0;
        }
    });
}

function toggleNerivoOptions() {
    var strategyDropdown = document.getElementById('option_menu_strategy');
    var nerivoOptions = document.getElementById('nerivo_center_container');
    var nerivoInput = document.getElementById('nerivo_center_input');

    strategyDropdown.addEventListener('change', function() {
        if (this.value === 'Nerivo') {
            nerivoOptions.classList.remove('hidden');
            nerivoInput.setAttribute('required', 'required');
        } else {
            nerivoOptions.classList.add('hidden');
            nerivoInput.removeAttribute('required');
            nerivoInput.value = "";
        }
    });
}

document.addEventListener('DOMContentLoaded', function() {
    toggleQuadrelOptions();
    toggleNerivoOptions();
});
